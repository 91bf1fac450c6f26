// A small terminal for tests: understands exactly the sequences the code page 437 renderer
// may send and records anything else, so a test can both read the screen back and prove
// that nothing else went out.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "term/console.h"

namespace qz::testing {

struct AnsiScreen {
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells{};
  int col = 1;
  int row = 1;
  uint8_t attr = 7;
  bool wrap = true;
  // Sequences and control bytes the renderer should never send, as they arrived.
  std::string unexpected;

  // Bytes as they arrive; a sequence cut between two calls is completed by the next.
  void Feed(std::string_view bytes);
  // Row `line` (from 1) as code page 437 bytes.
  std::string Row(int line) const;
  // Whether `text` stands anywhere on the screen.
  bool Shows(std::string_view text) const;

 private:
  void Sequence(std::string_view params, char final);
  void Sgr(std::string_view params);
  void Put(uint8_t ch);
  std::string pending_;
};

}  // namespace qz::testing

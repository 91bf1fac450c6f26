// Where each of a player's new flag bytes comes from, when a save renumbers the questions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/player_file.h"

namespace qz {

// Gathered while the questions are renumbered and then applied to every player alike. A
// flag byte always takes the value that its source byte held before the save, whatever
// order the numbers come in. A byte that no question brings a flag to is cleared: a number
// that a question takes later (an upload merged after a deletion) must not find an old
// question's mark waiting for it.
class FlagMove {
 public:
  FlagMove() { source_.fill(kClear); }
  // The question numbered `oldNumber` before the save is written as number `newNumber`.
  void Record(int64_t oldNumber, int64_t newNumber);
  // A question new to every player (an appended upload) is written as number `newNumber`.
  void RecordNew(int64_t newNumber) { Record(0, newNumber); }
  // Rewrites one player's 500 flag bytes; no byte outside them is touched.
  void Apply(uint8_t* flags) const;
  // Applies the move to every whole record of a player file's bytes.
  void ApplyToPlayers(std::string& players) const;

  // The move as one line of numbers (the source of each new number, 0 for none), so that a
  // save completed after a crash can apply it to player records the game wrote since; and
  // back, false for text that is no such line.
  std::string Format() const;
  static bool Parse(std::string_view text, FlagMove& move);

  bool operator==(const FlagMove&) const = default;

 private:
  static constexpr int16_t kClear = 0;                  // no flag to bring: not set
  std::array<int16_t, kQuestionFlagCount + 1> source_;  // index = new number
};

}  // namespace qz

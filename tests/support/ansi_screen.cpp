/*
 * Plays terminal output into a grid of cells. Feed splits the bytes into plain characters, which
 * Put stores at the cursor with the current attribute, and escape sequences, which Sequence and
 * Sgr turn into cursor, attribute and wrap changes. What none of them handles is gathered in
 * unexpected.
 */
#include "support/ansi_screen.h"

#include <algorithm>
#include <sstream>

namespace qz::testing {

namespace {
// ANSI has red in the lowest colour bit and PC attributes have blue, so 1 and 4 swap, as do 3 and
// 6.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Number(std::string_view text, int fallback) {
  if (text.empty()) return fallback;
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n;
}
}  // namespace

void AnsiScreen::Feed(std::string_view bytes) {
  for (char byte : bytes) {
    if (pending_.empty() && byte != '\x1b') {
      if (byte == '\r') {
        col = 1;
      } else if (byte == '\n') {
        row = std::min(row + 1, kScreenRows);
      } else if (uint8_t(byte) < 32 || byte == 127) {
        unexpected += byte;
      } else {
        Put(uint8_t(byte));
      }
      continue;
    }
    pending_ += byte;
    if (pending_.size() == 2 && byte != '[') {
      unexpected += pending_;
      pending_.clear();
    } else if (pending_.size() > 2 && byte >= 0x40 && byte <= 0x7E) {
      // Drops the escape, the bracket and the final byte: a seven-byte ESC[12;5H passes on "12;5".
      Sequence(std::string_view(pending_).substr(2, pending_.size() - 3), byte);
      pending_.clear();
    }
  }
}

void AnsiScreen::Sequence(std::string_view params, char final) {
  if (final == 'H') {
    size_t semi = params.find(';');
    row = Number(params.substr(0, semi), 1);
    col = semi == std::string_view::npos ? 1 : Number(params.substr(semi + 1), 1);
  } else if (final == 'C') {
    col = std::min(col + Number(params, 1), kScreenCols);
  } else if (final == 'm') {
    Sgr(params);
  } else if (final == 'J' && params == "2") {
    for (auto& line : cells) line.fill(Cell{' ', attr});
  } else if ((final == 'l' || final == 'h') && params == "?7") {
    wrap = final == 'h';
  } else {
    unexpected += "\x1b[" + std::string(params) + final;
  }
}

void AnsiScreen::Sgr(std::string_view params) {
  std::istringstream in{std::string(params)};
  for (std::string item; std::getline(in, item, ';');) {
    int n = Number(item, 0);
    if (n == 0) {
      attr = 7;
    } else if (n == 1) {
      attr |= 0x08;
    } else if (n == 5) {
      attr |= 0x80;
    } else if (n >= 30 && n <= 37) {
      // Keeps background, bright and blink bits: from attribute 7, "1;34" gives 0x0F, then 0x09.
      attr = uint8_t((attr & 0xF8) | kAnsiToPc[n - 30]);
    } else if (n >= 40 && n <= 47) {
      attr = uint8_t((attr & 0x8F) | (kAnsiToPc[n - 40] << 4));
    } else {
      unexpected += "\x1b[" + std::string(params) + "m";
    }
  }
}

void AnsiScreen::Put(uint8_t ch) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) {
    unexpected += "(write outside the screen)";
    return;
  }
  cells[row - 1][col - 1] = Cell{ch, attr};
  // Without wrap the cursor stays in the last column, so further characters overwrite that cell.
  // With it, the bottom row is reused, as nothing scrolls.
  if (col < kScreenCols) {
    ++col;
  } else if (wrap) {
    col = 1;
    row = std::min(row + 1, kScreenRows);
  }
}

std::string AnsiScreen::Row(int line) const {
  std::string text;
  for (const Cell& cell : cells[line - 1]) text += char(cell.ch);
  return text;
}

bool AnsiScreen::Shows(std::string_view text) const {
  for (int line = 1; line <= kScreenRows; ++line)
    if (Row(line).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace qz::testing

/*
 * Keeps a table from each new question number to the old number whose flag byte it inherits, 0
 * meaning cleared; the table is applied to player records or carried as text.
 */
#include "door/flag_move.h"

#include <charconv>
#include <cstring>

namespace qz {

void FlagMove::Record(int64_t oldNumber, int64_t newNumber) {
  if (newNumber < 1 || newNumber > int64_t(kQuestionFlagCount)) return;
  bool hasFlag = oldNumber >= 1 && oldNumber <= int64_t(kQuestionFlagCount);
  source_[size_t(newNumber)] = hasFlag ? int16_t(oldNumber) : kClear;
}

void FlagMove::Apply(uint8_t* flags) const {
  // Sources are read from a copy: if questions 1 and 2 swap, writing byte 0 in place would destroy
  // the value byte 1 needs.
  uint8_t before[kQuestionFlagCount];
  std::memcpy(before, flags, kQuestionFlagCount);
  for (size_t n = 1; n <= kQuestionFlagCount; ++n) {
    int16_t from = source_[n];
    flags[n - 1] = from == kClear ? 0 : before[from - 1];
  }
}

void FlagMove::ApplyToPlayers(std::string& players) const {
  for (size_t at = 0; at + kPlayerRecordSize <= players.size(); at += kPlayerRecordSize)
    Apply(reinterpret_cast<uint8_t*>(players.data() + at + kPlayerDataSize));
}

std::string FlagMove::Format() const {
  std::string text;
  for (size_t n = 1; n <= kQuestionFlagCount; ++n) {
    if (n > 1) text += ' ';
    text += std::to_string(source_[n]);
  }
  return text;
}

bool FlagMove::Parse(std::string_view text, FlagMove& move) {
  FlagMove parsed;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (size_t n = 1; n <= kQuestionFlagCount; ++n) {
    if (n > 1) {
      if (at == end || *at != ' ') return false;
      ++at;
    }
    int value = -1;
    auto [next, error] = std::from_chars(at, end, value);
    // Apply indexes by these values unchecked, so anything outside 0 to kQuestionFlagCount is
    // rejected here; the caller's move changes only after the whole line parses.
    if (error != std::errc() || value < 0 || value > int(kQuestionFlagCount)) return false;
    parsed.source_[n] = int16_t(value);
    at = next;
  }
  if (at != end) return false;
  move = parsed;
  return true;
}

}  // namespace qz

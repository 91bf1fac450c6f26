// Text to whole number, as the operator types it: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits. Callers compare the value with their range.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

struct NumberResult {
  int32_t value = 0;
  // 0 when the whole text was a number; otherwise the 1-based position where the
  // conversion stopped (1 for an empty text), and value is 0.
  int error = 0;
};

NumberResult ParseNumber(std::string_view text);

// True when every character of `text` is a decimal digit 0 to 9, and for an empty text.
bool AllDigits(std::string_view text);

}  // namespace qz

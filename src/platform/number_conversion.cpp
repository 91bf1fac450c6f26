/*
 * Parses operator text in one pass from left to right; the index where the pass stops becomes the
 * error position.
 */
#include "platform/number_conversion.h"

namespace qz {

namespace {

int DigitValue(char ch, int base) {
  int v = -1;
  if (ch >= '0' && ch <= '9') v = ch - '0';
  if (base == 16 && ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
  if (base == 16 && ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
  // The -1 of an unmatched character passes this test unchanged, as it is below either base.
  return v < base ? v : -1;
}

NumberResult Fail(size_t index) {
  return NumberResult{0, int(index) + 1};
}

}  // namespace

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

NumberResult ParseNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Accumulated as a magnitude with room for -2^31.
  const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
  int64_t magnitude = 0;
  size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    int d = DigitValue(text[i], base);
    if (d < 0) break;
    magnitude = magnitude * base + d;
    // Checked after every digit, so the 64-bit magnitude cannot overflow. 2147483648 fits only
    // after a minus sign; without one it fails at index 9, error 10.
    if (magnitude > limit) return Fail(i);
  }
  // "12x" stops at index 2, error 3; a lone "$" has no digits, error 2.
  if (digits == 0 || i < text.size()) return Fail(i);
  return NumberResult{int32_t(negative ? -magnitude : magnitude), 0};
}

}  // namespace qz

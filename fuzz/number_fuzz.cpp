// Number conversion against a reference written another way: find the digits first, then
// convert them with the standard library.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/number_conversion.h"

namespace {

// Each input is parsed once by qz::ParseNumber, then its result is held to general bounds and to a
// second parse of optional spaces, a sign, `$` for hexadecimal, and digits. Error 0 means success;
// otherwise error is a 1-based position and value must be 0. A failed check aborts, which the
// fuzzer reports as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsDigit(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

void CheckAgainstReference(std::string_view text, qz::NumberResult got) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  size_t digitsStart = i;
  while (i < text.size() && IsDigit(text[i], hex)) ++i;
  size_t digitsEnd = i;

  uint64_t magnitude = 0;
  bool tooBig = false;
  if (digitsEnd > digitsStart) {
    auto result = std::from_chars(text.data() + digitsStart, text.data() + digitsEnd, magnitude,
                                  hex ? 16 : 10);
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    // On overflow of 64 bits from_chars leaves magnitude at 0, so the limit comparison alone would
    // miss it.
    tooBig = result.ec == std::errc::result_out_of_range || magnitude > limit;
    Check(tooBig || result.ptr == text.data() + digitsEnd);
  }
  // Tested before trailing characters: "2147483648x" must fail within its digits, at 1 to 10, not
  // at the x.
  if (tooBig) {
    // Stopped at the digit that took it out of range.
    Check(got.value == 0);
    Check(got.error > int(digitsStart) && got.error <= int(digitsEnd));
    return;
  }
  if (digitsStart == digitsEnd || digitsEnd < text.size()) {
    // Stopped at the first character that cannot continue the number.
    Check(got.value == 0);
    // "12x" gives 3; empty text gives 1.
    Check(got.error == int(digitsEnd) + 1);
    return;
  }
  int64_t expected = negative ? -int64_t(magnitude) : int64_t(magnitude);
  Check(got.error == 0);
  Check(got.value == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap block of exactly size bytes, with no terminator, lets a memory checker catch reads past
  // the end.
  auto bytes = std::make_unique<char[]>(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = char(data[i]);
  std::string_view text(bytes.get(), size);
  qz::NumberResult got = qz::ParseNumber(text);
  if (got.error == 0) {
    Check(got.value >= INT32_MIN && got.value <= INT32_MAX);
  } else {
    Check(got.value == 0);
    Check(got.error >= 1 && size_t(got.error) <= size + 1);
  }
  CheckAgainstReference(text, got);
  return 0;
}

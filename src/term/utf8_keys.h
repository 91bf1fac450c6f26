// Keys as terminals that speak UTF-8 type them, turned into PC key codes. Pure: bytes in, keys
// out; the terminal backend reads the bytes (function keys come to it decoded already).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

// A character begun but not yet finished.
struct Utf8KeyDecoder {
  char32_t partial = 0;
  int missing = 0;  // continuation bytes still to come
  // Where the next continuation byte must lie: narrower than 80-BF after some first bytes,
  // which shuts out overlong forms, surrogates and code points past U+10FFFF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
};

// Appends the keys that `bytes` complete to `keys`: Enter for CR or LF, Backspace for 8 or
// 127, other ASCII as it is, and any other character as its code page 437 byte; a character
// code page 437 lacks is dropped. A byte that cannot stand where it stands in UTF-8 is
// dropped alone, with the unfinished character it broke off, and the bytes after it count:
// one stray byte never costs the rest of a line, nor the Enter that ends it.
void DecodeUtf8Keys(Utf8KeyDecoder& decoder, std::string_view bytes, std::vector<int>& keys);

}  // namespace qz

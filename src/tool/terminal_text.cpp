/*
 * Finds, names and escapes the bytes a terminal would obey. Escaping walks the text one UTF-8
 * sequence at a time and either copies the sequence whole or spells out each of its bytes.
 */
#include "tool/terminal_text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>

namespace qz {

size_t FindControlByte(std::string_view bytes) {
  auto found =
      std::find_if(bytes.begin(), bytes.end(), [](char c) { return IsControlByte(uint8_t(c)); });
  return found == bytes.end() ? std::string_view::npos : size_t(found - bytes.begin());
}

std::string ControlByteName(uint8_t byte) {
  static constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                             "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                             "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                             "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  // Every byte from 32 up gives "DEL", so callers should pass only bytes that IsControlByte
  // accepts.
  return byte < 32 ? kNames[byte] : "DEL";
}

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = int32_t(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 cp;
    // Moves i past the sequence; cp is negative when the bytes are malformed.
    U8_NEXT(bytes, i, length, cp);
    if (cp >= 0 && !(cp < 0x20 || (cp >= 0x7F && cp < 0xA0))) {
      out.append(text.substr(size_t(start), size_t(i - start)));
      continue;
    }
    // The C1 character U+009B, stored as C2 9B, comes out as the eight characters \xc2\x9b.
    for (int32_t k = start; k < i; ++k) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(bytes[k]));
      out += escaped;
    }
  }
  return out;
}

}  // namespace qz

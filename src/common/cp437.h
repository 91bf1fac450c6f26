// Code page 437: every byte is a glyph on the PC screen, the control range included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// The Unicode character that shows byte `ch` as the PC text screen draws it.
char32_t Cp437ToUnicode(uint8_t ch);
// The byte for a typed Unicode character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t cp);
// Raw CP437 bytes to UTF-8, every byte as its glyph (for messages on a modern terminal).
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace qz

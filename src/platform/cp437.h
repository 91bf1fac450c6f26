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
// Appends Unicode character `cp` (below 0x110000) to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// Raw CP437 bytes to UTF-8, every byte as its glyph (for messages on a modern terminal).
std::string Cp437ToUtf8(std::string_view bytes);
// UTF-8 text to CP437 where nothing may be guessed (text brought into a data file): 0 on
// success, otherwise the 1-based position of the first character that is not valid UTF-8,
// is a control character or has no CP437 byte, and `problem` says which of these it is.
size_t Utf8ToCp437Exact(std::string_view utf8, std::string& out, std::string& problem);

}  // namespace qz

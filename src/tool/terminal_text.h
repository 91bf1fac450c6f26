// Texts that reach a terminal. The game sends question texts to callers' terminals, and
// qztool's messages go to the sysop's: a control byte in either is a terminal command, not
// text (ESC starts an escape sequence, CR returns the cursor, BEL rings).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Whether `byte` of a stored text is a control code on a terminal: 0-31 and 127, though
// code page 437 draws glyphs for them on the PC screen.
inline bool IsControlByte(uint8_t byte) {
  return byte < 32 || byte == 127;
}

// The index of the first control byte of `bytes`, or npos.
size_t FindControlByte(std::string_view bytes);

// The short name of a control byte: "NUL" ... "US", "DEL".
std::string ControlByteName(uint8_t byte);

// `text` for a message: UTF-8 characters as they are, but control characters (C0, DEL and
// C1) and bytes that are not UTF-8 written as "\x1b", so that input quoted in a message
// reaches the terminal as text.
std::string EscapeForTerminal(std::string_view text);

}  // namespace qz

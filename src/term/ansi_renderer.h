// The screen model for terminals that speak code page 437 with ANSI escape sequences (the
// terminal programs BBS callers use over telnet): cursor positions, SGR colours and raw
// CP437 bytes. Pure: what the terminal shows goes in and comes out updated, bytes come out,
// and only the terminal backend writes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "term/console.h"
#include "term/screen_view.h"
#include "term/terminal_options.h"

namespace qz {

// What the terminal shows, as far as the bytes sent so far tell.
struct AnsiPicture {
  // False until the first render and after anything that may have spoilt the screen (a
  // resize): the next render then clears the terminal and paints every cell.
  bool known = false;
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells{};
  // The terminal's cursor (from 1), 0 when unknown, and its SGR state as a PC attribute,
  // -1 when unknown.
  int col = 0;
  int row = 0;
  int attr = -1;
};

// The bytes that bring the terminal from `shown` to `model`: only the cells that look
// different, then the cursor. `shown` is updated to what the terminal then shows. A terminal
// shorter than the model shows the rows of `view` from its top (`shown` then holds the
// terminal's rows, the model's row view.firstRow on its first).
std::string RenderAnsi(const ScreenModel& model, AnsiPicture& shown, const ScreenView& view = {});

// Sent once when the terminal is taken over: line wrap off, so that the bottom-right cell
// can be written without scrolling the screen.
std::string_view AnsiStartSequence();
// Gives the terminal back: colours reset, line wrap on, the cursor on a fresh bottom line.
std::string_view AnsiRestoreSequence();

// The byte sent for a cell. Bytes a terminal takes as controls (0-31 and 127, ESC above
// all) never go out raw, so a question text cannot drive the caller's terminal; each is
// shown as the printable code page 437 character that looks most like its PC glyph
// (the arrows as < > ^ v, the triangles likewise, the faces and suits as o and *, the
// bullets as small dots or blocks, NUL as a blank).
uint8_t AnsiVisibleByte(uint8_t ch);

// Whether the screen is written in code page 437 rather than through the UTF-8 renderer:
// forced either way by `charset`, otherwise chosen when the locale's character set is not
// UTF-8 and `term` names an ANSI-BBS terminal.
bool UseCp437Terminal(TerminalCharset charset, bool localeIsUtf8, std::string_view term);
// Whether `term` names a terminal of BBS terminal programs, which speak code page 437 with
// ANSI colours whatever the host's locale says.
bool IsAnsiBbsTerminal(std::string_view term);

}  // namespace qz

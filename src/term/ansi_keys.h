// Keys as terminals that speak ANSI send them, turned into PC key codes (a byte, or
// ExtendedKey(scan)). Pure: bytes in, keys out; the terminal backend reads the bytes and
// tells the decoder when input pauses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/telnet_input.h"

namespace qz {

struct AnsiKeyDecoder {
  // An escape sequence begun but not yet finished.
  std::string pending;
  // A sequence grown too long to be a key: the rest of it is skipped up to its final byte.
  bool skipping = false;
  // Telnet sends Enter as CR LF or CR NUL: what follows a CR belongs to the same key.
  bool afterCr = false;
  // Telnet commands are taken out before the keys are looked at.
  TelnetFilter telnet;
};

// Appends the keys that `bytes` complete to `keys`. Understood: cursor keys, Home, End,
// Insert, Delete, PgUp and PgDn in the VT220, xterm, Linux console and ANSI-BBS forms, F1-F10,
// Backspace as 8 or 127, Enter as CR, LF or CR LF. Code page 437 bytes pass as they are.
// Sequences for keys the PC keyboard lacks (or mouse reports) are dropped whole, and so are
// telnet commands (telnet_input.h), wherever they fall.
void DecodeAnsiKeys(AnsiKeyDecoder& decoder, std::string_view bytes, std::vector<int>& keys);

// Input has paused: an ESC still waiting for the rest of a sequence was the Escape key. A
// longer unfinished sequence is dropped: it is far more likely a key cut in two by the line
// than keys typed one by one, and giving its ESC would quit the screen.
void FlushAnsiKeys(AnsiKeyDecoder& decoder, std::vector<int>& keys);

// Whether the decoder waits for the rest of a sequence (the caller then waits only briefly).
inline bool AnsiKeysPending(const AnsiKeyDecoder& decoder) {
  return !decoder.pending.empty();
}

}  // namespace qz

// How the terminal is driven: chosen on the command line, used by the terminal backend.
#pragma once

namespace qz {

// The character set the screen is written in. kAuto picks code page 437 when the locale's
// character set is not UTF-8 and TERM names an ANSI-BBS terminal, and UTF-8 otherwise.
enum class TerminalCharset { kAuto, kUtf8, kCp437 };

// What standard input and output are: a terminal, or the caller's connection itself (a
// socket, or pipes from a BBS), which gets code page 437 and on which no terminal function
// is called. Never guessed: a BBS that passes a socket says so on the command line.
enum class TerminalConnection { kTerminal, kStream };

struct TerminalOptions {
  TerminalCharset charset = TerminalCharset::kAuto;
  TerminalConnection connection = TerminalConnection::kTerminal;
};

}  // namespace qz

// How the terminal is driven: chosen on the command line, used by the terminal backend.
#pragma once

namespace qz {

// The character set the screen is written in. kAuto picks code page 437 when the locale's
// character set is not UTF-8 and TERM names an ANSI-BBS terminal, and UTF-8 otherwise.
enum class TerminalCharset { kAuto, kUtf8, kCp437 };

struct TerminalOptions {
  TerminalCharset charset = TerminalCharset::kAuto;
};

}  // namespace qz

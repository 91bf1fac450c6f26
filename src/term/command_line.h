// The command line both programs share: --help, --version, the terminal's character set
// (--cp437, --utf8), and the few arguments of each program. Parsing never touches the
// terminal, so a bad argument is reported before the screen is taken over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "term/terminal_options.h"

namespace qz {

enum class ArgsVerdict { kRun, kHelp, kVersion, kError };

// What a program accepts beyond the shared options.
struct CommandLineSyntax {
  bool operands = false;  // arguments that are not options (the editor's node number)
  bool drives = false;    // the installer's repeatable --drive X=DIR
  bool stdio = false;     // --stdio: the editor's connection that is no terminal
  bool door = false;      // the editor's --door DROPFILE, --sysop-level L and --idle-minutes M
};

struct CommandLine {
  TerminalOptions terminal;
  std::vector<std::string> operands;  // as typed, in order
  std::vector<std::string> drives;    // every --drive mapping, in order
  std::string dropFile;               // --door, "" without it
  std::optional<long> sysopLevel;     // --sysop-level
  std::optional<long> idleMinutes;    // --idle-minutes (0: no limit)
};

// Reads `args` (without the program name). Any argument that starts with "-" and is not an
// option of `syntax` is an error; so is an operand where `syntax` takes none. On kError,
// `error` says what was wrong in one line.
ArgsVerdict ParseCommandLine(const std::vector<std::string>& args, const CommandLineSyntax& syntax,
                             CommandLine& line, std::string& error);

// Acts on a verdict other than kRun, the same way in every program: help or version text on
// standard output with exit code 0, or the error and the usage on standard error with
// kExitBadCommandLine. Returns the exit code, or -1 for kRun (the program goes on).
int AnswerCommandLine(ArgsVerdict verdict, const std::string& name, const std::string& error,
                      const std::string& help, const std::string& usage);

// The name the program was started under, for usage texts: `launcherName` (set by the
// launcher on PATH, which starts the program from a directory of its own) when it is not
// empty, otherwise the last component of `argv0`, otherwise `fallback`.
std::string InvokedName(const char* argv0, const char* launcherName, const char* fallback);

// The environment variable through which the launchers pass their own name.
inline constexpr const char* kInvokedAsVariable = "QZ_INVOKED_AS";

// "NAME (Quizzarillovanta) VERSION", one line.
std::string VersionText(const std::string& name);

// The options of the terminal, as help texts list them.
std::string TerminalOptionsHelp();

}  // namespace qz

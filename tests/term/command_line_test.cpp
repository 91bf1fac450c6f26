// The shared command line: what each program accepts, what it refuses before the terminal
// is touched, and the name its texts give it.
#include "term/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// The flags say what each program takes beyond the options both share. An option outside a
// program's syntax is refused by name just like an unknown one: --drive for kEditor and --stdio
// for kInstaller are both among the refused cases below.
constexpr CommandLineSyntax kEditor{.operands = true, .stdio = true, .door = true};
constexpr CommandLineSyntax kInstaller{.drives = true};

// The rows fill these fields by position, so a new field belongs at the end with a default, as
// connection has. A row that leaves connection out expects kTerminal.
struct AcceptedCase {
  std::vector<std::string> args;
  CommandLineSyntax syntax;
  ArgsVerdict verdict;
  TerminalCharset charset;
  std::vector<std::string> operands;
  std::vector<std::string> drives;
  TerminalConnection connection = TerminalConnection::kTerminal;
};

TEST(CommandLine, AcceptsTheOptionsOfEachProgram) {
  using enum ArgsVerdict;
  using enum TerminalCharset;
  const std::vector<AcceptedCase> cases = {
      {{}, kEditor, kRun, kAuto, {}, {}},
      {{"3"}, kEditor, kRun, kAuto, {"3"}, {}},
      // Further operands stay, for the editor to ignore as it always has.
      {{"12", "extra"}, kEditor, kRun, kAuto, {"12", "extra"}, {}},
      {{"--cp437", "2"}, kEditor, kRun, kCp437, {"2"}, {}},
      {{"2", "--utf8"}, kEditor, kRun, kUtf8, {"2"}, {}},
      {{"--help"}, kEditor, kHelp, kAuto, {}, {}},
      {{"3", "--version"}, kEditor, kVersion, kAuto, {"3"}, {}},
      {{}, kInstaller, kRun, kAuto, {}, {}},
      {{"--drive", "C=/srv/c", "--drive=d=/srv/d", "--cp437"},
       kInstaller,
       kRun,
       kCp437,
       {},
       {"C=/srv/c", "d=/srv/d"}},
      {{"--help"}, kInstaller, kHelp, kAuto, {}, {}},
      // A connection that is no terminal speaks code page 437, --cp437 or not.
      {{"--stdio", "2"}, kEditor, kRun, kCp437, {"2"}, {}, TerminalConnection::kStream},
      {{"--cp437", "--stdio"}, kEditor, kRun, kCp437, {}, {}, TerminalConnection::kStream},
  };
  for (const AcceptedCase& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += " " + arg;
    SCOPED_TRACE(joined);
    // A fresh CommandLine for each row, so operands and drives of one row cannot show up in the
    // next.
    CommandLine line;
    std::string error;
    EXPECT_EQ(ParseCommandLine(c.args, c.syntax, line, error), c.verdict) << error;
    // For help and version only the verdict, the operands and the drives count; the kAuto in those
    // rows is a filler that is not compared. Operands are checked for every verdict: "3 --version"
    // still delivers "3".
    if (c.verdict == kRun) {
      EXPECT_EQ(line.terminal.charset, c.charset);
      EXPECT_EQ(line.terminal.connection, c.connection);
    }
    EXPECT_EQ(line.operands, c.operands);
    EXPECT_EQ(line.drives, c.drives);
  }
}

TEST(CommandLine, TakesTheDropFileAndTheSysopLevelOfADoorRun) {
  CommandLine line;
  std::string error;
  // Both options take the following argument as their value. Of the five arguments, the path and
  // the 90 are used up that way, so only the last, "2", is left as an operand.
  ASSERT_EQ(ParseCommandLine({"--door", "/bbs/node2/DOOR32.SYS", "--sysop-level", "90", "2"},
                             kEditor, line, error),
            ArgsVerdict::kRun)
      << error;
  EXPECT_EQ(line.dropFile, "/bbs/node2/DOOR32.SYS");
  EXPECT_EQ(line.sysopLevel, 90);
  EXPECT_EQ(line.operands, std::vector<std::string>{"2"});
  // A new object, since line already holds a level of 90. The optional must stay empty when the
  // option is not given, so that a caller can tell "not given" from a number.
  CommandLine plain;
  ASSERT_EQ(ParseCommandLine({"--door", "DOOR32.SYS"}, kEditor, plain, error), ArgsVerdict::kRun);
  EXPECT_FALSE(plain.sysopLevel.has_value());
  EXPECT_FALSE(plain.idleMinutes.has_value());
  // A drop file that names no socket leaves the connection to --stdio: a socket or pipes.
  CommandLine piped;
  ASSERT_EQ(ParseCommandLine({"--door", "DOOR.SYS", "--stdio", "--idle-minutes", "3"}, kEditor,
                             piped, error),
            ArgsVerdict::kRun)
      << error;
  EXPECT_EQ(piped.terminal.connection, TerminalConnection::kStream);
  EXPECT_EQ(piped.idleMinutes, 3);
}

// named is a part of the message, not the whole, so the wording around it may change. Rows with
// escaped quotes demand the offending argument itself, in quotation marks.
struct RefusedCase {
  std::vector<std::string> args;
  CommandLineSyntax syntax;
  std::string named;  // what the message must contain
};

// A refusal wins over a request for help: "--help -x" is an error that names -x, so the parser has
// to look at the arguments after --help too. Valid options that follow do not hide an earlier
// offender, as "-x --drive C=/" shows for the installer.
TEST(CommandLine, RefusesEveryOtherArgumentThatLooksLikeAnOption) {
  const std::vector<RefusedCase> cases = {
      {{"-x"}, kEditor, "\"-x\""},
      {{"-h"}, kEditor, "\"-h\""},
      // A node number never starts with a dash, even when it reads as a number.
      {{"-1"}, kEditor, "\"-1\""},
      {{"-"}, kEditor, "\"-\""},
      {{"--"}, kEditor, "\"--\""},
      {{"--cp"}, kEditor, "\"--cp\""},
      {{"3", "---x"}, kEditor, "\"---x\""},
      // The first offender in the order typed is the one named.
      {{"-b", "-a"}, kEditor, "\"-b\""},
      {{"--drive", "C=/"}, kEditor, "\"--drive\""},
      {{"--help", "-x"}, kEditor, "\"-x\""},
      {{"1"}, kInstaller, "\"1\""},
      {{"--drive"}, kInstaller, "--drive needs a mapping X=DIR"},
      {{"-x", "--drive", "C=/"}, kInstaller, "\"-x\""},
      {{"--cp437", "--utf8"}, kInstaller, "--cp437 and --utf8"},
      {{"--version=2"}, kEditor, "--version"},
      {{"--cp437=0"}, kInstaller, "--cp437"},
      {{"--stdio"}, kInstaller, "\"--stdio\""},
      {{"--stdio", "--utf8"}, kEditor, "--stdio and --utf8"},
      {{"--stdio=1"}, kEditor, "--stdio"},
      {{"--door", "DOOR32.SYS"}, kInstaller, "\"--door\""},
      {{"--door"}, kEditor, "--door"},
      {{"--sysop-level", "90"}, kEditor, "--sysop-level needs --door"},
      {{"--door", "D", "--sysop-level", "high"}, kEditor, "--sysop-level"},
      {{"--idle-minutes", "-1"}, kEditor, "--idle-minutes needs a number of minutes"},
      {{"--idle-minutes", "soon"}, kEditor, "--idle-minutes"},
  };
  for (const RefusedCase& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += " " + arg;
    SCOPED_TRACE(joined);
    CommandLine line;
    std::string error;
    EXPECT_EQ(ParseCommandLine(c.args, c.syntax, line, error), ArgsVerdict::kError);
    // An empty named would be found in every message and prove nothing, so each row needs some
    // text here.
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    // The message has to fit on one line, without even a newline at its end.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// A launcher name that is neither null nor empty wins over argv0. Otherwise the part of argv0
// after its last slash counts: "build/QZM" gives "QZM", while "/odd/dir/" leaves nothing and gets
// the fallback, as a null or empty argv0 does.
TEST(CommandLine, NamesTheProgramAsInvoked) {
  struct Case {
    const char* argv0;
    const char* launcher;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/usr/libexec/quizzarillovanta/install", "qz-install", "qz-install"},
      {"/usr/libexec/quizzarillovanta/QZM", "", "QZM"},
      {"build/QZM", nullptr, "QZM"},
      {"QZM", nullptr, "QZM"},
      {"", nullptr, "fallback"},
      {nullptr, nullptr, "fallback"},
      {"/odd/dir/", nullptr, "fallback"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InvokedName(c.argv0, c.launcher, "fallback"), c.expected)
        << (c.argv0 ? c.argv0 : "(null)");
  }
  // rfind with position 0 can match only at the very start, so this checks a prefix and leaves the
  // text after it open.
  EXPECT_EQ(VersionText("qzm").rfind("qzm (Quizzarillovanta) ", 0), 0u);
}

}  // namespace
}  // namespace qz::testing

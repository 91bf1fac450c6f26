// QZM on a pseudo-terminal that speaks code page 437, as BBS terminal programs do: the
// bytes on the wire are read back through a terminal that knows only what the renderer may
// send, keys go in as those terminals send them, and the saved file is checked.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/exit_codes.h"
#include "support/ansi_screen.h"
#include "support/pty_program.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A well-formed UTF-8 sequence of three or four bytes: how every box-drawing and shading
// glyph would go out in UTF-8. (Two-byte forms are no test: pairs like ═╗, 0xCD 0xBB, are
// well-formed UTF-8 by accident.)
bool HasLongUtf8Sequence(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t lead = uint8_t(bytes[i]);
    size_t more = (lead >= 0xE0 && lead <= 0xEF) ? 2 : (lead >= 0xF0 && lead <= 0xF4) ? 3 : 0;
    if (more == 0 || i + more >= bytes.size()) continue;
    bool wellFormed = true;
    for (size_t k = 1; k <= more; ++k) wellFormed &= (uint8_t(bytes[i + k]) & 0xC0) == 0x80;
    if (wellFormed) return true;
  }
  return false;
}

// Colours reset and line wrap on again at the end of the output, cooked mode with echo.
void ExpectTerminalGivenBack(const PtyProgram& program) {
  const std::string& wire = program.Wire();
  size_t restore = wire.rfind("\x1b[0m\x1b[?7h");
  ASSERT_NE(restore, std::string::npos) << wire;
  EXPECT_EQ(wire.find("\x1b[?7l", restore), std::string::npos) << wire;
  termios modes{};
  ASSERT_EQ(::tcgetattr(program.Master(), &modes), 0);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
}

constexpr int kAnswerRow = 14;

TEST(Cp437Terminal, BrowsesEditsAndSavesInCodePage437) {
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  // A question text that would set the window title and reset the terminal if it went out
  // raw, and one with an accented letter (é is 130 in code page 437).
  const std::vector<QuestionRecord> questions = {
      MakeQuestion(1, 3, "Which city \x1b]0;PWNED\x1b\\ is the capital of France?",
                   "Name the city. \x1b"
                   "c",
                   "PARRIS", "Uploader", "Real Name"),
      MakeQuestion(2, 5, "Caf\x82 question", "", "SECOND", "Someone", "Some Body"),
  };
  const std::string before = PackQuestions(questions);
  door.Write("QZDATA.DAT", before);
  PlayerRecord player;
  player.playerData[0] = 'P';
  player.questionFlags[0] = 1;
  door.Write("QZUSER.DAT", PackPlayers({player}));

  PtyProgram qzm;
  // The environment alone chooses code page 437: a locale with no UTF-8 and an ANSI-BBS TERM.
  ASSERT_TRUE(
      qzm.Start(door.Path(), QZ_QZM_PATH, {{"LC_ALL", "C"}, {"LANG", "C"}, {"TERM", "ansi-bbs"}}));
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  qzm.Send("1");
  ASSERT_TRUE(qzm.WaitFor("1 of 2")) << qzm.Wire();
  EXPECT_NE(qzm.screen.Row(3).find("\xC9\xCD\xCD\xCD"), std::string::npos) << qzm.screen.Row(3);
  EXPECT_TRUE(qzm.screen.Shows("<]0;PWNED<\\ is the capital")) << qzm.Wire();
  EXPECT_TRUE(qzm.screen.Shows("Name the city. <c")) << qzm.Wire();

  // Browse by number; Backspace arrives as DEL from some terminals and as 8 from others.
  qzm.Send("g");
  ASSERT_TRUE(qzm.WaitFor("Goto....Enter Question Number")) << qzm.Wire();
  qzm.Send(
      "9\x7f"
      "2\r");
  ASSERT_TRUE(qzm.WaitFor("2 of 2")) << qzm.Wire();
  EXPECT_TRUE(qzm.screen.Shows("Caf\x82 question"));
  qzm.Send("g");
  ASSERT_TRUE(qzm.WaitFor("Goto....Enter Question Number")) << qzm.Wire();
  qzm.Send(
      "5\x08"
      "1\r");
  ASSERT_TRUE(qzm.WaitFor("1 of 2")) << qzm.Wire();

  qzm.Send("E");
  ASSERT_TRUE(qzm.WaitFor("Edit Mode: INSERT")) << qzm.Wire();
  // Down twice to the answer, End in the ANSI-BBS form.
  qzm.Send("\x1b[B\x1b[B\x1b[K, frence");
  ASSERT_TRUE(qzm.WaitFor("PARRIS, FRENCE ")) << qzm.Wire();
  // Back four, Insert (ANSI-BBS) to overwrite, then Home, right three and Delete (VT220).
  qzm.Send("\x1b[D\x1b[D\x1b[D\x1b[D\x1b[@");
  ASSERT_TRUE(qzm.WaitFor("Edit Mode: OVERWRITE")) << qzm.Wire();
  qzm.Send("a\x1b[H\x1b[C\x1bOC\x1b[C\x1b[3~");
  ASSERT_TRUE(qzm.WaitFor("PARIS, FRANCE ")) << qzm.Wire();
  EXPECT_TRUE(qzm.WaitUntil([&] {
    return qzm.screen.col == 3 + 3 && qzm.screen.row == kAnswerRow;
  })) << qzm.screen.col
      << "," << qzm.screen.row;
  qzm.Send("\r");
  ASSERT_TRUE(qzm.WaitForGone("ESC to Abort")) << qzm.Wire();

  // A lone ESC, after the decoder's short wait, abandons a second edit.
  qzm.Send("E");
  ASSERT_TRUE(qzm.WaitFor("Edit Mode: INSERT")) << qzm.Wire();
  qzm.Send("\x1b[B\x1b[Bxyz");
  ASSERT_TRUE(qzm.WaitFor("XYZPARIS")) << qzm.Wire();
  qzm.Send("\x1b");
  ASSERT_TRUE(qzm.WaitForGone("ESC to Abort")) << qzm.Wire();
  EXPECT_FALSE(qzm.screen.Shows("XYZPARIS"));

  qzm.Send("Q");
  ASSERT_TRUE(qzm.WaitFor("About to Save Changes to")) << qzm.Wire();
  qzm.Send("S");
  EXPECT_EQ(qzm.WaitForExit(), 0) << qzm.Wire();

  ExpectOnlyFirstAnswerChanged(before, door.Read("QZDATA.DAT"), "PARIS, FRANCE");

  // Nothing but the renderer's own sequences and code page 437 bytes went out.
  EXPECT_EQ(qzm.screen.unexpected, "");
  EXPECT_FALSE(HasLongUtf8Sequence(qzm.Wire()));
  EXPECT_EQ(qzm.Wire().find("\xC3\xA9"), std::string::npos);  // é in UTF-8
  EXPECT_EQ(qzm.Wire().find("\x1b]"), std::string::npos);
  EXPECT_EQ(qzm.Wire().find("\x1b"
                            "c"),
            std::string::npos);
  ExpectTerminalGivenBack(qzm);
}

// A BBS terminal of 80x24 gets the rows the cursor needs, and nothing is ever sent to a 25th.
TEST(Cp437Terminal, ShortTerminalShowsTheScreenWithOneRowOutOfView) {
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  PtyProgram qzm;
  ASSERT_TRUE(qzm.Start(door.Path(), QZ_QZM_PATH,
                        {{"LC_ALL", "C"}, {"LANG", "C"}, {"TERM", "ansi-bbs"}}, {}, 80, 24));
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  EXPECT_NE(qzm.screen.Row(10).find("Select the Data File To Edit:"), std::string::npos);
  qzm.Send("1");
  ASSERT_TRUE(qzm.WaitFor("1 of 3")) << qzm.Wire();
  ASSERT_TRUE(qzm.WaitUntil([&] { return qzm.screen.col == 1 && qzm.screen.row == 24; }))
      << qzm.screen.col << "," << qzm.screen.row;
  EXPECT_NE(qzm.screen.Row(2).find("\xC9\xCD\xCD\xCD"), std::string::npos) << qzm.screen.Row(2);
  EXPECT_NE(qzm.screen.Row(23).find("<Q>uit <N>ext"), std::string::npos) << qzm.screen.Row(23);
  EXPECT_EQ(TrimRight(qzm.screen.Row(24)), "");
  EXPECT_EQ(TrimRight(qzm.screen.Row(25)), "");
  qzm.Send("Q");
  ASSERT_TRUE(qzm.WaitFor("About to Save Changes to")) << qzm.Wire();
  EXPECT_NE(qzm.screen.Row(7).find("About to Save Changes to"), std::string::npos);
  qzm.Send("A");
  EXPECT_EQ(qzm.WaitForExit(), 0) << qzm.Wire();
  EXPECT_EQ(qzm.screen.unexpected, "");
  ExpectTerminalGivenBack(qzm);
}

TEST(Cp437Terminal, TooSmallTerminalGetsTheNoticeInItsWidthUntilItGrows) {
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  PtyProgram qzm;
  ASSERT_TRUE(qzm.Start(door.Path(), QZ_QZM_PATH,
                        {{"LC_ALL", "C"}, {"LANG", "C"}, {"TERM", "ansi-bbs"}}, {}, 60, 20));
  ASSERT_TRUE(qzm.WaitFor("this one has 60 columns and 20 rows.")) << qzm.Wire();
  EXPECT_EQ(TrimRight(qzm.screen.Row(1)),
            "The terminal is too small: this program needs 80 columns and");
  EXPECT_EQ(TrimRight(qzm.screen.Row(2)), "24 rows; this one has 60 columns and 20 rows.");
  EXPECT_EQ(TrimRight(qzm.screen.Row(3)),
            "Please enlarge the window; the screen comes back at once.");
  qzm.Resize(70, 20);
  ASSERT_TRUE(qzm.WaitFor("this one has 70 columns and 20 rows.")) << qzm.Wire();
  qzm.Resize(80, 24);
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  EXPECT_FALSE(qzm.screen.Shows("too small"));
  EXPECT_EQ(qzm.screen.unexpected, "");
}

// A telnet window-size report (IAC SB NAWS W W H H IAC SE) of `cols` x `rows`.
std::string Naws(int cols, int rows) {
  const char bytes[] = {'\xFF',
                        '\xFA',
                        '\x1F',
                        char(cols >> 8),
                        char(cols & 0xFF),
                        char(rows >> 8),
                        char(rows & 0xFF),
                        '\xFF',
                        '\xF0'};
  return std::string(bytes, sizeof bytes);
}

// A BBS that runs the door on a pseudo-terminal passes the caller's telnet commands on as
// they come: their bytes reach the program, not the line discipline, where IAC DO SGA's 03
// is Ctrl-C, a window of 28 rows holds 1C (Ctrl-\) and one of 19 rows 13 (XOFF). The sizes
// they report count as the window's.
TEST(Cp437Terminal, TelnetCommandsOfTheCallerNeitherEndNorStopTheRun) {
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  PtyProgram qzm;
  ASSERT_TRUE(
      qzm.Start(door.Path(), QZ_QZM_PATH, {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}}, {"--cp437"}));
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  termios modes{};
  ASSERT_EQ(::tcgetattr(qzm.Master(), &modes), 0);
  EXPECT_FALSE(modes.c_lflag & (ISIG | ICANON | ECHO | IEXTEN));
  EXPECT_FALSE(modes.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP));
  EXPECT_FALSE(modes.c_oflag & OPOST);

  qzm.Send("\xFF\xFD\x03\xFF\xFB\x18\xFF\xFB\x1F");
  qzm.Send(Naws(80, 19));
  ASSERT_TRUE(qzm.WaitFor("has 80 columns and 19 rows.")) << qzm.Wire();
  // A key typed meanwhile waits for a screen that fits.
  qzm.Send("1");
  qzm.ReadFor(milliseconds(300));
  EXPECT_TRUE(qzm.screen.Shows("has 80 columns and 19 rows."));
  qzm.Send(Naws(80, 28));
  ASSERT_TRUE(qzm.WaitFor("1 of 3")) << qzm.Wire();
  EXPECT_FALSE(qzm.screen.Shows("too small"));
  EXPECT_NE(qzm.screen.Row(3).find("\xC9\xCD\xCD\xCD"), std::string::npos) << qzm.screen.Row(3);

  // 80x24 as a resized window: the top row out of view while the cursor is on row 25.
  qzm.Send(Naws(80, 24));
  ASSERT_TRUE(qzm.WaitUntil([&] {
    return qzm.screen.Row(2).find("\xC9\xCD\xCD\xCD") != std::string::npos;
  })) << qzm.Wire();
  EXPECT_EQ(TrimRight(qzm.screen.Row(25)), "");
  qzm.Send("Q");
  ASSERT_TRUE(qzm.WaitFor("About to Save Changes to")) << qzm.Wire();
  qzm.Send("A");
  EXPECT_EQ(qzm.WaitForExit(), 0) << qzm.Wire();
  EXPECT_EQ(qzm.screen.unexpected, "");
  ExpectTerminalGivenBack(qzm);
  ASSERT_EQ(::tcgetattr(qzm.Master(), &modes), 0);
  EXPECT_TRUE(modes.c_lflag & ISIG);
  EXPECT_TRUE(modes.c_iflag & ICRNL);
  EXPECT_TRUE(modes.c_oflag & OPOST);
}

// Where the host has no terminfo entry for the terminal (TERMINFO names an empty directory,
// the only one ncurses then searches), a UTF-8 locale cannot put a BBS terminal program off
// code page 437; any other unknown terminal is refused with a hint.
struct UnknownTerminalCase {
  const char* term;
  bool runs;  // in code page 437; otherwise refused
};

void PrintTo(const UnknownTerminalCase& c, std::ostream* out) {
  *out << "TERM=" << c.term;
}

class UnknownTerminal : public ::testing::TestWithParam<UnknownTerminalCase> {};

TEST_P(UnknownTerminal, BbsTerminalsFallBackToCodePage437) {
  const UnknownTerminalCase& c = GetParam();
  TempDir door;
  TempDir noTerminfo;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions({MakeQuestion(1, 3, "Caf\x82?", "", "A", "U", "R")}));
  PtyProgram qzm;
  ASSERT_TRUE(
      qzm.Start(door.Path(), QZ_QZM_PATH,
                {{"LC_ALL", "C.UTF-8"}, {"TERM", c.term}, {"TERMINFO", noTerminfo.Path()}}));
  if (!c.runs) {
    EXPECT_EQ(qzm.WaitForExit(), kExitNoTerminal) << qzm.Wire();
    EXPECT_TRUE(qzm.screen.Shows("no terminfo entry for TERM=\"" + std::string(c.term) + "\""))
        << qzm.Wire();
    EXPECT_TRUE(qzm.screen.Shows("--cp437")) << qzm.Wire();
    return;
  }
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  qzm.Send("1");
  ASSERT_TRUE(qzm.WaitFor("1 of 1")) << qzm.Wire();
  EXPECT_NE(qzm.screen.Row(3).find("\xC9\xCD\xCD\xCD"), std::string::npos) << qzm.screen.Row(3);
  EXPECT_TRUE(qzm.screen.Shows("Caf\x82?")) << qzm.Wire();
  EXPECT_FALSE(HasLongUtf8Sequence(qzm.Wire()));
  EXPECT_EQ(qzm.screen.unexpected, "");
}

INSTANTIATE_TEST_SUITE_P(Terms, UnknownTerminal,
                         ::testing::Values(UnknownTerminalCase{"syncterm", true},
                                           UnknownTerminalCase{"ansi-bbs", true},
                                           UnknownTerminalCase{"no-such-terminal", false}),
                         [](const auto& info) {
                           std::string name = info.param.term;
                           std::erase(name, '-');
                           return name;
                         });

TEST(Cp437Terminal, WithoutTermTheRefusalSaysTermIsNotSet) {
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions({MakeQuestion(1, 3, "Who?")}));
  PtyProgram qzm;
  ASSERT_TRUE(
      qzm.Start(door.Path(), "/usr/bin/env", {{"LC_ALL", "C.UTF-8"}}, {"-u", "TERM", QZ_QZM_PATH}));
  EXPECT_EQ(qzm.WaitForExit(), kExitNoTerminal) << qzm.Wire();
  EXPECT_TRUE(qzm.screen.Shows("cannot use this terminal: TERM is not set;")) << qzm.Wire();
  EXPECT_FALSE(qzm.screen.Shows("TERM=\"\"")) << qzm.Wire();
}

// A terminal this host knows that cannot place the cursor gets the screen on one line: it
// is refused, as an unknown one is.
TEST(Cp437Terminal, ADumbTerminalIsRefused) {
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions({MakeQuestion(1, 3, "Who?")}));
  PtyProgram qzm;
  ASSERT_TRUE(qzm.Start(door.Path(), QZ_QZM_PATH, {{"LC_ALL", "C.UTF-8"}, {"TERM", "dumb"}}));
  EXPECT_EQ(qzm.WaitForExit(), kExitNoTerminal) << qzm.Wire();
  EXPECT_TRUE(qzm.screen.Shows("TERM=\"dumb\" cannot place the cursor")) << qzm.Wire();
  EXPECT_FALSE(qzm.screen.Shows("Select the Data File")) << qzm.Wire();
}

TEST(Cp437Terminal, CrashGivesTheTerminalBack) {
  TempDir dir;
  PtyProgram probe;
  ASSERT_NO_FATAL_FAILURE(probe.Start(dir.Path(), QZ_CRASH_PROBE_PATH));
  std::optional<int> status = probe.WaitForStatus();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << *status;
  EXPECT_TRUE(probe.screen.Shows("about to crash")) << probe.Wire();
  ExpectTerminalGivenBack(probe);
}

}  // namespace
}  // namespace qz::testing

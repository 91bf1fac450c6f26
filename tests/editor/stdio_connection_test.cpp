// QZM with --stdio: standard input and output are a BBS caller's connection (a socket or
// pipes), not a terminal. Driven here from the other end of a socket pair, as a telnet
// client would, and on a pseudo-terminal that the program must leave alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/ansi_screen.h"
#include "support/pty_program.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

using std::chrono::milliseconds;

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

void LayDoor(TempDir& door) {
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
}

TEST(StdioConnection, DrawsAt80x25AndFollowsTheSizeTheCallerReports) {
  TempDir door;
  LayDoor(door);
  const std::string before = door.Read("QZDATA.DAT");
  PtyProgram qzm;
  ASSERT_TRUE(qzm.StartOnSocket(door.Path(), QZ_QZM_PATH, {"--stdio"}));
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  // Split telnet commands and a doubled IAC type nothing the selection screen takes.
  qzm.Send("\xFF");
  qzm.Send("\xFD\x03q\xFF\xFF");
  qzm.Send("1");
  ASSERT_TRUE(qzm.WaitFor("1 of 3")) << qzm.Wire();
  EXPECT_NE(qzm.screen.Row(3).find("\xC9\xCD\xCD\xCD"), std::string::npos) << qzm.screen.Row(3);
  EXPECT_TRUE(qzm.WaitUntil([&] { return qzm.screen.row == 25; })) << qzm.screen.row;

  qzm.Send(Naws(80, 19));
  ASSERT_TRUE(qzm.WaitFor("has 80 columns and 19 rows.")) << qzm.Wire();
  qzm.Send("N");  // waits for the screen to fit
  qzm.Send(Naws(80, 25));
  ASSERT_TRUE(qzm.WaitFor("2 of 3")) << qzm.Wire();
  qzm.Send("Q");
  ASSERT_TRUE(qzm.WaitFor("About to Save Changes to")) << qzm.Wire();
  qzm.Send("A");
  EXPECT_EQ(qzm.WaitForExit(), 0) << qzm.Wire();
  EXPECT_EQ(qzm.screen.unexpected, "");
  EXPECT_EQ(door.Read("QZDATA.DAT"), before);
}

// The lines that stay after the run reach a telnet client as lines: CR LF, as no terminal
// turns LF into that here.
TEST(StdioConnection, LinesAfterTheRunEndInCrLf) {
  TempDir door;
  LayDoor(door);
  PtyProgram qzm;
  ASSERT_TRUE(qzm.StartOnSocket(door.Path(), QZ_QZM_PATH, {"--stdio", "7"}));
  EXPECT_EQ(qzm.WaitForExit(), 2) << qzm.Wire();
  EXPECT_NE(qzm.Wire().find("QZRILL7.CFG not found.  Program halted.\r\n"), std::string::npos)
      << qzm.Wire();
  EXPECT_NE(qzm.Wire().find("QZRILL1.CFG, QZRILL2.CFG, Etc.\r\n"), std::string::npos) << qzm.Wire();
}

// A caller who drops in the middle of a line ends the run as a hangup does: the line typed
// so far is in the recovery journal, and no SIGPIPE from the writes that follow ends it.
TEST(StdioConnection, ADroppedCallerEndsTheRunAndTheJournalKeepsTheTypedLine) {
  TempDir door;
  LayDoor(door);
  PtyProgram qzm;
  ASSERT_TRUE(qzm.StartOnSocket(door.Path(), QZ_QZM_PATH, {"--stdio"}));
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  qzm.Send("1");
  ASSERT_TRUE(qzm.WaitFor("1 of 3")) << qzm.Wire();
  qzm.Send("E");
  ASSERT_TRUE(qzm.WaitFor("Edit Mode: INSERT")) << qzm.Wire();
  qzm.Send("\x1b[B\x1b[Bxyz");
  ASSERT_TRUE(qzm.WaitFor("XYZ")) << qzm.Wire();
  qzm.Hangup();
  std::optional<int> status = qzm.WaitForStatus();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGHUP);
  ASSERT_TRUE(door.Exists("QZDATA.RCV"));
  EXPECT_NE(door.Read("QZDATA.RCV").find("XYZ"), std::string::npos);
}

// On a terminal after all, --stdio still calls no terminal function: the modes stay as the
// terminal had them and its size is not asked (60x20 would get the too-small notice).
TEST(StdioConnection, OnATerminalLeavesItsModesAndSizeAlone) {
  TempDir door;
  LayDoor(door);
  PtyProgram qzm;
  ASSERT_TRUE(qzm.Start(door.Path(), QZ_QZM_PATH, {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}},
                        {"--stdio"}, 60, 20));
  termios before{};
  ASSERT_EQ(::tcgetattr(qzm.Master(), &before), 0);
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  EXPECT_FALSE(qzm.screen.Shows("too small"));
  termios during{};
  ASSERT_EQ(::tcgetattr(qzm.Master(), &during), 0);
  EXPECT_EQ(during.c_lflag, before.c_lflag);
  EXPECT_EQ(during.c_iflag, before.c_iflag);
  EXPECT_EQ(during.c_oflag, before.c_oflag);
}

}  // namespace
}  // namespace qz::testing

// QZM whose output the terminal has suspended (XOFF, Ctrl-S): a stop signal still ends the
// run at once, gives the terminal back and keeps what was typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "support/pty_program.h"
#include "support/test_support.h"
#include "support/tmux_driver.h"

namespace qz::testing {
namespace {

using std::chrono::milliseconds;

struct CharsetCase {
  const char* name;
  std::vector<std::string> args;
  // How the terminal's modes and colours come back: the end of the program's output.
  const char* restored;
  // Whether the terminal's flow control is on during the run, so that Ctrl-S holds the
  // output back. In code page 437 it is off, Ctrl-S being a byte of the caller's telnet
  // commands there, and the output is held back from the terminal's side instead.
  bool xoffHolds;
};

// Holds the program's output back as XOFF does, through the terminal's slave side.
void HoldOutputBack(const PtyProgram& qzm) {
  const char* name = ::ptsname(qzm.Master());
  ASSERT_NE(name, nullptr);
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  EXPECT_EQ(::tcflow(slave, TCOOFF), 0);
  ::close(slave);
}

void PrintTo(const CharsetCase& c, std::ostream* out) {
  *out << c.name;
}

class SuspendedOutput : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(SuspendedOutput, StopSignalEndsTheRunAndKeepsTheTypedLine) {
  const CharsetCase& c = GetParam();
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  PtyProgram qzm;
  ASSERT_TRUE(qzm.Start(door.Path(), QZ_QZM_PATH,
                        {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm-256color"}}, c.args));
  auto sent = [&qzm](const std::string& text) {
    return qzm.WaitUntil([&] { return qzm.Wire().find(text) != std::string::npos; });
  };
  ASSERT_TRUE(sent("Press 1 or 2")) << qzm.Wire();
  qzm.Send("1");
  ASSERT_TRUE(sent("1 of 3")) << qzm.Wire();
  // The keys are taken once the program's output has settled.
  auto settle = [&qzm] {
    for (size_t size = std::string::npos; size != qzm.Wire().size();) {
      size = qzm.Wire().size();
      qzm.ReadFor(milliseconds(200));
    }
  };
  qzm.Send("eXY");
  settle();
  ASSERT_EQ(qzm.UnreadInput(), 0);

  // Ctrl-S, then a key whose screen the program cannot send: it waits in that write.
  if (!c.xoffHolds) {
    ASSERT_NO_FATAL_FAILURE(HoldOutputBack(qzm));
  }
  qzm.Send("\x13w");
  const size_t before = qzm.Wire().size();
  qzm.ReadFor(milliseconds(300));
  EXPECT_EQ(qzm.Wire().size(), before) << "output went on after XOFF";
  ASSERT_TRUE(qzm.WaitUntil([&] { return qzm.UnreadInput() == 0; })) << "the key was never read";

  ::kill(qzm.Pid(), SIGTERM);
  std::optional<int> status = qzm.WaitForStatus(milliseconds(20000));
  ASSERT_TRUE(status.has_value()) << "QZM did not end while its output was suspended";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  const std::string after = qzm.Wire().substr(before);
  EXPECT_NE(after.find(c.restored), std::string::npos) << after;
  termios modes{};
  ASSERT_EQ(::tcgetattr(qzm.Master(), &modes), 0);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_iflag & IXON) << "flow control stays off";

  // The line as typed, the key after XOFF included, comes back at the next start.
  ASSERT_TRUE(door.Exists("QZDATA.RCV"));
  door.Write("keys", "1Y<Esc>S");
  CommandResult r = RunCommand(
      {"sh", "-c",
       "cd " + ShellQuote(door.Path()) + " && exec " + ShellQuote(QZM_SCRIPT) + " keys"});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << r.err;
  std::vector<QuestionRecord> questions = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0].question1.Text(), "XYwQuestion 1");
}

// A terminal that reads nothing more (a stalled connection): once its buffer is full every
// write waits, and a stop signal must still end the run, without waiting for it.
TEST_P(SuspendedOutput, StopSignalEndsTheRunWhenTheTerminalReadsNothing) {
  const CharsetCase& c = GetParam();
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  PtyProgram qzm;
  ASSERT_TRUE(qzm.Start(door.Path(), QZ_QZM_PATH,
                        {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm-256color"}}, c.args));
  ASSERT_TRUE(qzm.WaitUntil([&] { return qzm.Wire().find("Press 1 or 2") != std::string::npos; }))
      << qzm.Wire();
  qzm.Send("1");
  ASSERT_TRUE(qzm.WaitUntil([&] { return qzm.Wire().find("1 of 3") != std::string::npos; }))
      << qzm.Wire();

  // From here on nothing is read: the report and the editor screen in turn, key by key,
  // far more than the terminal's buffers hold, until the program waits in a write and the
  // keys after that stay unread.
  for (int key = 0; key < 100; ++key) {
    qzm.Send(key % 2 == 0 ? "r" : " ");
    ::usleep(30000);
  }
  ::usleep(500000);
  ASSERT_GT(qzm.UnreadInput(), 0) << "the terminal's buffers never filled";

  ::kill(qzm.Pid(), SIGTERM);
  std::optional<int> status = qzm.WaitForStatusUnread(milliseconds(20000));
  ASSERT_TRUE(status.has_value()) << "QZM did not end while its terminal read nothing";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  termios modes{};
  ASSERT_EQ(::tcgetattr(qzm.Master(), &modes), 0);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
}

INSTANTIATE_TEST_SUITE_P(Charsets, SuspendedOutput,
                         ::testing::Values(CharsetCase{"Utf8", {}, "\x1b[?1049l", true},
                                           CharsetCase{
                                               "Cp437", {"--cp437"}, "\x1b[0m\x1b[?7h", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::testing

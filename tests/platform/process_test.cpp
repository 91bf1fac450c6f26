#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace qz {
namespace {

sigset_t CurrentMask() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

TEST(StartThreadWithoutSignals, BlocksEverySignalInTheThreadAndNoneMoreInTheCaller) {
  sigset_t callerMask;
  sigemptyset(&callerMask);
  sigaddset(&callerMask, SIGUSR2);
  sigset_t saved;
  pthread_sigmask(SIG_SETMASK, &callerMask, &saved);

  sigset_t threadMask;
  std::thread thread = StartThreadWithoutSignals([&threadMask] { threadMask = CurrentMask(); });
  thread.join();
  sigset_t after = CurrentMask();
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);

  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
    EXPECT_TRUE(sigismember(&threadMask, sig)) << "thread, signal " << sig;
    EXPECT_EQ(sigismember(&after, sig), sig == SIGUSR2) << "caller, signal " << sig;
  }
}

TEST(TerminalColumns, AsksTheTerminalAndKnowsAFileIsNone) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 123;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  std::FILE* terminal = ::fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  EXPECT_TRUE(IsTerminal(terminal));
  EXPECT_EQ(TerminalColumns(terminal), 123);
  std::fclose(terminal);
  ::close(master);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IsTerminal(file));
  EXPECT_EQ(TerminalColumns(file), 0);
  std::fclose(file);
}

// In a child process: a signal caught while the catcher lives is noted and the process goes
// on; once the catcher is gone the old handler is back, and EndBySignal ends the process by
// the signal, as the shell must see it.
TEST(StopSignalCatcher, NotesTheSignalThenEndsByIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      {
        StopSignalCatcher catcher;
        ::raise(sig);
        if (CaughtStopSignal() != sig) ::_exit(10);
      }
      struct sigaction after {};
      sigaction(sig, nullptr, &after);
      if (after.sa_handler != SIG_DFL) ::_exit(11);
      EndBySignal(CaughtStopSignal());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

// The last writes to a terminal that reads nothing more end when their time is up, and leave
// the descriptor blocking as it was: its flags are shared with the shell.
TEST(WriteWithin, GivesUpOnATerminalThatReadsNothingAndLeavesItBlocking) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(WriteWithin(slave, "taken", std::chrono::milliseconds(1000)));
  char taken[16] = {};
  EXPECT_EQ(::read(master, taken, sizeof taken), 5);

  const std::string flood(4 << 20, 'x');  // far more than a terminal's buffers hold
  EXPECT_FALSE(WriteWithin(slave, flood, std::chrono::milliseconds(200)));
  EXPECT_EQ(::fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace qz

/*
 * Checks with a real thread and a pseudo-terminal that signals are blocked in the new thread
 * alone, and that the column count comes from the terminal, with 0 for a plain file.
 */
#include "common/process.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace qz {
namespace {

sigset_t CurrentMask() {
  sigset_t mask;
  // With a null new set the call changes nothing and only reports the mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

TEST(StartThreadWithoutSignals, BlocksEverySignalInTheThreadAndNoneMoreInTheCaller) {
  sigset_t callerMask;
  sigemptyset(&callerMask);
  // One signal is blocked beforehand, so a caller mask that was cleared or filled would both show.
  sigaddset(&callerMask, SIGUSR2);
  sigset_t saved;
  pthread_sigmask(SIG_SETMASK, &callerMask, &saved);

  sigset_t threadMask;
  std::thread thread = StartThreadWithoutSignals([&threadMask] { threadMask = CurrentMask(); });
  thread.join();
  // Must be read before the saved mask returns, or it would show that one instead.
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
  // Closes the slave descriptor too, which the stream took over.
  std::fclose(terminal);
  ::close(master);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IsTerminal(file));
  EXPECT_EQ(TerminalColumns(file), 0);
  std::fclose(file);
}

}  // namespace
}  // namespace qz

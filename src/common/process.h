// What a program asks of its own process beyond its files: threads that leave every signal
// to the thread that handles them, and the size of the terminal it writes to.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace qz {

// Starts `body` on a new thread that takes no signals, so that they reach the thread that
// started it (the key loop, whose blocking read a signal must interrupt). The caller's own
// signal mask is as it was when this returns.
std::thread StartThreadWithoutSignals(std::function<void()> body);

// Catches SIGINT, SIGTERM and SIGHUP while it lives, so that a long write notices a request
// to end at a point where it can clean up instead of dying with its temporary files in
// place. The handlers that were there before come back when it ends.
class StopSignalCatcher {
 public:
  StopSignalCatcher();
  ~StopSignalCatcher();
  StopSignalCatcher(const StopSignalCatcher&) = delete;
  StopSignalCatcher& operator=(const StopSignalCatcher&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The first signal a StopSignalCatcher caught in this process, or 0.
int CaughtStopSignal();
// Ends the process by `sig` with its default action, so that the shell sees the signal the
// program was stopped by, as if it had never been caught.
[[noreturn]] void EndBySignal(int sig);

// True when `stream` writes to a terminal.
bool IsTerminal(std::FILE* stream);
// The columns of the terminal that `stream` writes to; 0 when it is none or does not say.
int TerminalColumns(std::FILE* stream);

}  // namespace qz

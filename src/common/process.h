// What a program asks of its own process beyond its files: threads that leave every signal
// to the thread that handles them, the stop signals caught for every program alike, and the
// size of the terminal it writes to.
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

// The stop signals (SIGINT, SIGTERM, SIGHUP) are caught in one place for every program: the
// handler only notes the first one, and the program ends where it can clean up, instead of
// dying with its temporary files in place or its terminal left raw.
//
// What a caught stop signal does to a system call under way: a terminal program's blocking
// key read must return so that the note is seen at once; a long write goes on, and the pass
// stops after it.
enum class CallsOnStop { kInterrupt, kRestart };

// Catches the stop signals for the rest of the run.
void CatchStopSignals(CallsOnStop calls);

// Catches the stop signals, restarting calls under way, while it lives; the handlers that
// were there before come back when it ends.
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

// The first stop signal caught in this process, or 0.
int CaughtStopSignal();
// Ends the process by `sig` with its default action, so that the shell sees the signal the
// program was stopped by, as if it had never been caught.
[[noreturn]] void EndBySignal(int sig);

// True when `stream` writes to a terminal.
bool IsTerminal(std::FILE* stream);
// The columns of the terminal that `stream` writes to; 0 when it is none or does not say.
int TerminalColumns(std::FILE* stream);

}  // namespace qz

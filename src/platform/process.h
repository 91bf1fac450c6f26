// What a program asks of its own process beyond its files: threads that leave every signal
// to the thread that handles them, the stop signals caught for every program alike (and what
// they let go of on a terminal), and the size of the terminal it writes to.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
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

// A terminal taken over by a program, as a stop signal must leave it: able to end the run.
// Output the terminal has suspended (XOFF, Ctrl-S) blocks every write until it resumes, and
// ncurses retries a write that a signal interrupts, so a run stopped there would wait for
// Ctrl-Q. From the registration on, a stop signal, besides being noted, turns flow control
// off on `terminalFd`, which lets suspended output go (TCOON does not: it undoes only a
// TCOOFF), and points `divertFd` (a descriptor of the terminal that only such a library
// writes to; -1 for none) at /dev/null, so that a write that stalls for any other reason ends
// too. The run then gives the terminal back through writes of its own that never block for
// long (WriteWithin), with the modes it saved, flow control included.
void ReleaseTerminalOnStop(int terminalFd, int divertFd);
// Ends that registration; call before `divertFd` is closed.
void ForgetTerminalOnStop();

// Writes `bytes` to `fd` as far as the reader takes them within `limit`, without blocking
// past it: for the last writes to a terminal that may no longer read. True when all went.
bool WriteWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit);

// Ends the process by `sig` with its default action, so that the shell sees the signal the
// program was stopped by, as if it had never been caught.
[[noreturn]] void EndBySignal(int sig);

// True when `stream` writes to a terminal.
bool IsTerminal(std::FILE* stream);
// The columns of the terminal that `stream` writes to; 0 when it is none or does not say.
int TerminalColumns(std::FILE* stream);

}  // namespace qz

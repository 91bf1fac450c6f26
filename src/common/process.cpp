#include "common/process.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>

#include "common/exit_codes.h"

namespace qz {

std::thread StartThreadWithoutSignals(std::function<void()> body) {
  // A new thread inherits the signal mask of the thread that creates it.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  // The caller's mask comes back however the start ends: a thread that cannot be made
  // throws, and the caller must not be left deaf to signals.
  struct MaskBack {
    const sigset_t& mask;
    ~MaskBack() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } back{old};
  return std::thread(std::move(body));
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t gCaughtStopSignal = 0;

void NoteStopSignal(int sig) {
  if (gCaughtStopSignal == 0) gCaughtStopSignal = sig;
}

struct sigaction NoteAction(CallsOnStop calls) {
  struct sigaction note {};
  note.sa_handler = NoteStopSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = calls == CallsOnStop::kRestart ? SA_RESTART : 0;
  return note;
}

}  // namespace

void CatchStopSignals(CallsOnStop calls) {
  const struct sigaction note = NoteAction(calls);
  for (int sig : kStopSignals) sigaction(sig, &note, nullptr);
}

struct StopSignalCatcher::Saved {
  struct sigaction before[std::size(kStopSignals)];
};

StopSignalCatcher::StopSignalCatcher() : saved_(std::make_unique<Saved>()) {
  const struct sigaction note = NoteAction(CallsOnStop::kRestart);
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &note, &saved_->before[i]);
}

StopSignalCatcher::~StopSignalCatcher() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &saved_->before[i], nullptr);
}

int CaughtStopSignal() {
  return gCaughtStopSignal;
}

void EndBySignal(int sig) {
  std::fflush(nullptr);
  ::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  std::_Exit(kExitBySignal + sig);  // only if the default action did not end the process
}

bool IsTerminal(std::FILE* stream) {
  int fd = fileno(stream);
  return fd >= 0 && isatty(fd);
}

int TerminalColumns(std::FILE* stream) {
  int fd = fileno(stream);
  winsize size{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace qz

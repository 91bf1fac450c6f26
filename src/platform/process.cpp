#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>

#include "platform/exit_codes.h"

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

// What the stop handler releases (ReleaseTerminalOnStop); -1 where there is nothing.
volatile sig_atomic_t gReleasedTerminalFd = -1;
volatile sig_atomic_t gDivertFd = -1;
volatile sig_atomic_t gNullFd = -1;

// Only async-signal-safe calls, and errno left as the interrupted code had it.
void ReleaseTerminal() {
  const int savedErrno = errno;
  // Only the foreground may change the terminal's modes: in the background the change
  // would stop the process instead.
  if (const int fd = gReleasedTerminalFd; fd >= 0 && ::tcgetpgrp(fd) == ::getpgrp()) {
    termios modes{};
    if (::tcgetattr(fd, &modes) == 0 && (modes.c_iflag & IXON) != 0) {
      modes.c_iflag &= ~tcflag_t(IXON);
      ::tcsetattr(fd, TCSANOW, &modes);
    }
    ::tcflow(fd, TCOON);
  }
  if (const int divert = gDivertFd, null = gNullFd; divert >= 0 && null >= 0) ::dup2(null, divert);
  errno = savedErrno;
}

void NoteStopSignal(int sig) {
  if (gCaughtStopSignal == 0) gCaughtStopSignal = sig;
  ReleaseTerminal();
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

void ReleaseTerminalOnStop(int terminalFd, int divertFd) {
  ForgetTerminalOnStop();
  // Opened now: the handler may only point a descriptor at it.
  gNullFd = divertFd >= 0 ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  gDivertFd = divertFd;
  gReleasedTerminalFd = terminalFd;
}

void ForgetTerminalOnStop() {
  gReleasedTerminalFd = -1;
  gDivertFd = -1;
  if (const int null = gNullFd; null >= 0) {
    gNullFd = -1;
    ::close(null);
  }
}

bool WriteWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  // Non-blocking for these writes only: the descriptor's flags are shared with the shell.
  const int flags = ::fcntl(fd, F_GETFL);
  const bool switched =
      flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{fd, POLLOUT, 0};
    ::poll(&pfd, 1, int(left.count()));
  }
  if (switched) ::fcntl(fd, F_SETFL, flags);
  return bytes.empty();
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

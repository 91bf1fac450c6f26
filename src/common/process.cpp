#include "common/process.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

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

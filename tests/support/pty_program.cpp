/*
 * Drives a child process through one descriptor, master_, which is a pseudo-terminal master, one
 * end of a socket pair or a connection supplied by the test. The start methods fork, arrange the
 * child's descriptors and exec; ReadSome then moves output into wire_ and screen, and most waiting
 * methods are loops around it. open_ turns false at the end of the output, and status_ keeps the
 * wait status once the child is reaped. An object serves one child, because another start would
 * overwrite pid_ and the descriptors.
 */
#include "support/pty_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace qz::testing {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

PtyProgram::~PtyProgram() {
  // A child that has been reaped must not be signalled, since the system may have given its number
  // to another process.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (serverOutput_ >= 0) ::close(serverOutput_);
}

bool PtyProgram::Start(const std::string& dir, const std::string& program,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       const std::vector<std::string>& args, int cols, int rows) {
  // The structure takes rows before columns, the reverse of the parameters.
  winsize size{uint16_t(rows), uint16_t(cols), 0, 0};
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // Status 126 means the setup before exec failed and 127 that exec itself failed. _exit ends
    // the child without running the exit handlers it inherited from the test.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // see ExecChild in the tmux driver
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return true;
}

bool PtyProgram::StartOnSocket(const std::string& dir, const std::string& program,
                               const std::vector<std::string>& args, int inheritedFd,
                               const std::string& outputFile) {
  int ends[2];
  // Close-on-exec keeps the test's end out of the program; if the program held a copy, it would
  // not see its input end when the test closes. Descriptors made by dup2 do not carry the flag, so
  // the program's own end survives the exec.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (inheritedFd < 0) {
      ::dup2(ends[1], STDIN_FILENO);
      ::dup2(ends[1], STDOUT_FILENO);
    } else {
      // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
      // cleared by hand.
      if (ends[1] == inheritedFd) {
        ::fcntl(inheritedFd, F_SETFD, 0);
      } else {
        ::dup2(ends[1], inheritedFd);  // which clears close-on-exec
      }
      int null = ::open("/dev/null", O_RDONLY);
      int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (null < 0 || output < 0) ::_exit(126);
      ::dup2(null, STDIN_FILENO);
      ::dup2(output, STDOUT_FILENO);
      ::dup2(output, STDERR_FILENO);
    }
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  master_ = ends[0];
  return true;
}

std::string PtyProgram::StartServer(const std::string& dir, const std::string& program,
                                    const std::vector<std::string>& args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "";
  pid_ = ::fork();
  if (pid_ < 0) return "";
  if (pid_ == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int null = ::open("/dev/null", O_RDONLY);
    if (null < 0) ::_exit(126);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  serverOutput_ = out[0];
  std::string line;
  char ch = 0;
  // Reading one byte at a time leaves everything after the newline in the pipe for ServerOutput.
  // Each byte has its own five seconds; on a timeout or end of output the line is returned as far
  // as it came.
  pollfd pfd{serverOutput_, POLLIN, 0};
  while (::poll(&pfd, 1, 5000) > 0 && ::read(serverOutput_, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

void PtyProgram::Connect(int fd) {
  master_ = fd;
}

std::string PtyProgram::ServerOutput() {
  std::string output;
  char buffer[1024];
  pollfd pfd{serverOutput_, POLLIN, 0};
  // Stops at end of file, which comes once every write end of the pipe is closed, or after five
  // seconds of silence.
  for (ssize_t n = 0;
       ::poll(&pfd, 1, 5000) > 0 && (n = ::read(serverOutput_, buffer, sizeof buffer)) > 0;)
    output.append(buffer, size_t(n));
  return output;
}

void PtyProgram::Reset() {
  linger reset{1, 0};
  ::setsockopt(master_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(master_);
  // Forgetting the descriptor keeps the destructor from closing a number that may be in use again,
  // and clearing open_ stops ReadSome from polling it.
  master_ = -1;
  open_ = false;
}

void PtyProgram::Hangup() {
  ::shutdown(master_, SHUT_RDWR);
}

void PtyProgram::Start(const std::string& dir, const std::string& program) {
  ASSERT_TRUE(Start(dir, program, {{"LC_ALL", "C"}, {"LANG", "C"}, {"TERM", "ansi-bbs"}}));
}

void PtyProgram::Send(const std::string& bytes) {
  ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

void PtyProgram::Resize(int cols, int rows) {
  winsize size{uint16_t(rows), uint16_t(cols), 0, 0};
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
}

// The condition is tested before any reading, so one that already holds succeeds at once. The
// deadline is looked at only between reads, which wait about 20 ms each, so a timeout can be
// overrun slightly.
bool PtyProgram::WaitUntil(const std::function<bool()>& done, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    ReadSome();
  }
  return true;
}

bool PtyProgram::WaitFor(const std::string& text) {
  return WaitUntil([&] { return screen.Shows(text); });
}

// Text that has not appeared yet counts as gone, so wait for it first when its disappearance is
// what matters.
bool PtyProgram::WaitForGone(const std::string& text) {
  return WaitUntil([&] { return !screen.Shows(text); });
}

void PtyProgram::ReadFor(milliseconds period) {
  // The condition never holds, so running into the timeout is the normal end here.
  WaitUntil([] { return false; }, period);
}

std::optional<int> PtyProgram::WaitForStatus(milliseconds timeout) {
  // Output is drained while waiting, because a program blocked on a full terminal or socket buffer
  // would never exit. The status is stored the first time, as waitpid can deliver it only once.
  WaitUntil(
      [&] {
        if (!status_) {
          int status = 0;
          if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        }
        return status_.has_value() && !open_;
      },
      timeout);
  return status_;
}

std::optional<int> PtyProgram::WaitForExit() {
  WaitForStatus();
  // A program killed by a signal gives nothing, just like one still running; WaitForStatus tells
  // the two apart.
  if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

std::optional<int> PtyProgram::WaitForStatusUnread(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!status_ && Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
    } else {
      ::usleep(20000);
    }
  }
  return status_;
}

// The slave side is opened only for the look: held open, it would keep the master from
// seeing the program close its side.
int PtyProgram::UnreadInput() {
  // Works on a pseudo-terminal only: a socket has no slave name, so the result is -1, which
  // differs from 0 for no unread bytes.
  const char* name = ::ptsname(master_);
  int slave = name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return -1;
  int unread = -1;
  if (::ioctl(slave, FIONREAD, &unread) != 0) unread = -1;
  ::close(slave);
  return unread;
}

void PtyProgram::ReadSome() {
  pollfd pfd{master_, POLLIN, 0};
  if (!open_ || ::poll(&pfd, 1, 20) <= 0) {
    // Without this sleep, WaitUntil would spin at full speed after the output has ended.
    if (!open_) ::usleep(20000);
    return;
  }
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  // A closed socket reads as 0, while on Linux a master whose slave side is closed fails with an
  // error; both count as the end.
  if (n <= 0) {
    open_ = false;  // the program has closed its side
    return;
  }
  wire_.append(buffer, size_t(n));
  screen.Feed(std::string_view(buffer, size_t(n)));
}

}  // namespace qz::testing

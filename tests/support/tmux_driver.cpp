#include "support/tmux_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace qz::testing {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(30);
// The session option in which a program started by StartProgram leaves its exit status.
constexpr const char* kExitStatusOption = "@qz_exit_status";

// Calls `done` until it returns true; false if it has not by the end of `timeout`.
bool Poll(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const std::string& input,
                            int outFd, int errFd) {
  int inFd = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
  if (inFd >= 0) ::dup2(inFd, 0);
  ::dup2(outFd, 1);
  ::dup2(errFd, 2);
  // Our tmux servers must not mistake themselves for nested ones, and must speak UTF-8.
  ::unsetenv("TMUX");
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // In a sanitizer build, LeakSanitizer's check at exit can hang for good in a program whose
  // terminal has just gone away; leaks are checked by the in-process tests instead.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Reads both pipes without letting either fill up, until the child has ended. Not until
// they close: a tmux server started by the child inherits them and outlives it.
void DrainUntilExit(pid_t pid, int outFd, int errFd, CommandResult& result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  bool exited = false;
  for (;;) {
    int ready = ::poll(fds, 2, exited ? 0 : 20);
    if (ready <= 0) {
      if (exited) return;
      exited = ::waitpid(pid, &result.status, WNOHANG) == pid;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, size_t(n));
      } else {
        fds[i].fd = -1;
      }
    }
    if (fds[0].fd < 0 && fds[1].fd < 0) {
      if (!exited) ::waitpid(pid, &result.status, 0);
      return;
    }
  }
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input) {
  CommandResult result;
  int outPipe[2];
  int errPipe[2];
  if (::pipe(outPipe) != 0) return result;
  if (::pipe(errPipe) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ExecChild(argv, input, outPipe[1], errPipe[1]);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (pid > 0) DrainUntilExit(pid, outPipe[0], errPipe[0], result);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  return result;
}

bool TmuxInstalled() {
  CommandResult r = RunCommand({"tmux", "-V"});
  return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

std::string CommandNotingPid(const std::string& program, const std::string& args) {
  return "sh -c 'echo $$ > qzm.pid; exec \"$0\" \"$@\"' " + ShellQuote(program) + args;
}

bool ProcessEnded(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses and may hold spaces.
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

bool WaitForProcessEnd(int pid, std::chrono::milliseconds timeout) {
  return Poll(timeout, [&] { return ProcessEnded(pid); });
}

TmuxSession::TmuxSession() {
  static std::atomic<int> counter{0};
  socket_ = "qzt" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  target_ = "qz";
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
}

CommandResult TmuxSession::Tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-u", "-f", "/dev/null", "-L", socket_});
  return RunCommand(args);
}

bool TmuxSession::NewSession(const std::string& dir, const std::string& shellCommand, int cols,
                             int rows) {
  CommandResult r = Tmux({"new-session", "-d", "-s", target_, "-x", std::to_string(cols), "-y",
                          std::to_string(rows), "-c", dir, shellCommand});
  return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

bool TmuxSession::StartShell(const std::string& dir, const std::string& term, int cols, int rows) {
  std::string shell = "TERM=" + ShellQuote(term) + " PS1='$ ' ENV= exec sh -i";
  return NewSession(dir, shell, cols, rows) && WaitFor("$");
}

bool TmuxSession::StartProgram(const std::string& dir, const std::vector<std::string>& argv,
                               const std::string& term, int cols, int rows) {
  std::string command = "TERM=" + ShellQuote(term);
  for (const std::string& arg : argv) command += " " + ShellQuote(arg);
  // tmux's own remain-on-exit would scroll the last screen to print its notice; a shell
  // that hands the status to the server and then sleeps leaves the screen alone.
  command += "; tmux -L " + ShellQuote(socket_) + " set-option -t " + target_ + " " +
             kExitStatusOption + " $?; exec sleep 3600";
  return NewSession(dir, command, cols, rows);
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds timeout) {
  std::string status;
  // Empty until the program has ended and the shell after it has set the option.
  bool ended = Poll(timeout, [&] {
    status =
        Tmux({"display-message", "-p", "-t", target_, std::string("#{") + kExitStatusOption + "}"})
            .out;
    return !status.empty() && std::isdigit(static_cast<unsigned char>(status[0]));
  });
  if (!ended) return std::nullopt;
  return std::stoi(status);
}

void TmuxSession::TypeLine(const std::string& line) {
  Tmux({"send-keys", "-t", target_, "-l", line});
  Tmux({"send-keys", "-t", target_, "Enter"});
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", target_};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxSession::SendText(const std::string& text) {
  Tmux({"send-keys", "-t", target_, "-l", text});
}

bool TmuxSession::Resize(int cols, int rows) {
  Tmux({"resize-window", "-t", target_, "-x", std::to_string(cols), "-y", std::to_string(rows)});
  // tmux sizes its own screen at once and the pane's terminal a moment later; keys sent in
  // between would reach a program that still draws for the old size.
  std::string tty = Tmux({"display-message", "-p", "-t", target_, "#{pane_tty}"}).out;
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  return Poll(std::chrono::milliseconds(5000), [&] {
    int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    winsize size{};
    bool done = ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col == cols && size.ws_row == rows;
    ::close(fd);
    return done;
  });
}

void TmuxSession::KillPane() {
  Tmux({"kill-pane", "-t", target_});
}

void TmuxSession::PipeOutputTo(const std::string& file) {
  Tmux({"pipe-pane", "-t", target_, "-o", "cat >> " + ShellQuote(file)});
}

std::string TmuxSession::Capture(bool withEscapes) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", target_};
  if (withEscapes) args.push_back("-e");
  lastCapture_ = Tmux(args).out;
  return lastCapture_;
}

bool TmuxSession::WaitUntil(const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds timeout, bool withEscapes) {
  return Poll(timeout, [&] { return done(Capture(withEscapes)); });
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout,
                          bool withEscapes) {
  std::string visible = text.substr(0, text.find_last_not_of(' ') + 1);
  return WaitUntil(
      [&](const std::string& screen) { return screen.find(visible) != std::string::npos; }, timeout,
      withEscapes);
}

bool TmuxSession::WaitForGone(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&](const std::string& screen) { return screen.find(text) == std::string::npos; }, timeout,
      false);
}

bool TmuxSession::WaitForCursor(int column, int row, std::chrono::milliseconds timeout) {
  return Poll(timeout, [&] {
    std::istringstream at(
        Tmux({"display-message", "-p", "-t", target_, "#{cursor_x} #{cursor_y}"}).out);
    int x = -1;
    int y = -1;
    at >> x >> y;
    // tmux counts from 0.
    lastCursor_ = std::to_string(x + 1) + "," + std::to_string(y + 1);
    return x + 1 == column && y + 1 == row;
  });
}

std::string TmuxSession::Row(int row) const {
  std::istringstream lines(lastCapture_);
  std::string line;
  for (int i = 1; std::getline(lines, line); ++i)
    if (i == row) return line;
  return "";
}

}  // namespace qz::testing

// Drives programs through a real pseudo-terminal with tmux: each session runs on its own
// server socket, so tests can run side by side and leave nothing behind.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qz::testing {

struct CommandResult {
  int status = -1;  // as from waitpid
  std::string out;
  std::string err;
};

// Runs `argv` without a shell, with `input` on standard input (a file name; "" for none).
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "");
bool TmuxInstalled();
// `text` quoted for a POSIX shell.
std::string ShellQuote(const std::string& text);
// A shell command that runs `program` with `args` (quoted for the shell already, each with a
// leading space) after writing its process id to "qzm.pid" in the current directory; exec
// keeps the id, so a test can signal the very program.
std::string CommandNotingPid(const std::string& program, const std::string& args = "");
// True when process `pid` has ended (gone, or a zombie nobody has reaped yet).
bool ProcessEnded(int pid);
bool WaitForProcessEnd(int pid, std::chrono::milliseconds timeout);

class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts an interactive shell (prompt "$ ") with TERM=`term` in directory `dir`.
  bool StartShell(const std::string& dir, const std::string& term, int cols = 80, int rows = 25);
  // Starts `argv` in directory `dir` with TERM=`term`, without an interactive shell. When
  // the program ends its last screen stays as it left it, and its exit status is kept for
  // WaitForExit.
  bool StartProgram(const std::string& dir, const std::vector<std::string>& argv,
                    const std::string& term, int cols = 80, int rows = 25);
  // The exit status of the program StartProgram started (128 + N after signal N), or nothing
  // if it is still running when `timeout` is up.
  std::optional<int> WaitForExit(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Types `line` as it is and presses Enter: a shell command, or an answer at a prompt.
  void TypeLine(const std::string& line);
  // tmux key names ("Home", "Enter", "C-c") or plain characters, one argument each.
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it is (UTF-8 welcome).
  void SendText(const std::string& text);
  // Resizes the window and waits until the program's terminal has the new size; false if it
  // never does.
  bool Resize(int cols, int rows);
  void KillPane();
  // Starts copying everything the program writes to the terminal into `file`.
  void PipeOutputTo(const std::string& file);

  // The visible screen, rows separated by '\n'; with escapes, SGR sequences included.
  std::string Capture(bool withEscapes = false);
  // Polls the screen until it contains `text`; false on timeout. Rows come without their
  // trailing blanks, so those of `text` are not looked for.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
               bool withEscapes = false);
  // Polls the screen until it no longer contains `text`; false on timeout.
  bool WaitForGone(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Polls until the terminal's cursor stands at (`column`,`row`), both from 1; false on
  // timeout.
  bool WaitForCursor(int column, int row,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Where the cursor stood when WaitForCursor last looked, as "column,row".
  const std::string& LastCursor() const { return lastCursor_; }
  // Row `row` (1-based) of the last capture.
  std::string Row(int row) const;
  const std::string& LastCapture() const { return lastCapture_; }

 private:
  CommandResult Tmux(std::vector<std::string> args);
  bool NewSession(const std::string& dir, const std::string& shellCommand, int cols, int rows);
  bool WaitUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds timeout, bool withEscapes);

  std::string socket_;
  std::string target_;
  std::string lastCapture_;
  std::string lastCursor_;
};

}  // namespace qz::testing

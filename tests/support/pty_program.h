// Runs a program on the slave side of a pseudo-terminal that the test holds the master side
// of, or on one end of a socket pair that the test holds the other end of, as a BBS passes a
// caller's connection: everything the program writes is kept, and read back through a small
// terminal that knows only what the code page 437 renderer may send.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ansi_screen.h"
#include "term/console.h"

namespace qz::testing {

class PtyProgram {
 public:
  PtyProgram() = default;
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Starts `program` with `args` in `dir` on a terminal of `cols` x `rows`, with `env` added
  // to the environment.
  bool Start(const std::string& dir, const std::string& program,
             const std::vector<std::pair<std::string, std::string>>& env,
             const std::vector<std::string>& args = {}, int cols = kScreenCols,
             int rows = kScreenRows);
  // Starts `program` where the environment alone chooses code page 437: a locale without
  // UTF-8 and an ANSI-BBS TERM.
  void Start(const std::string& dir, const std::string& program);
  // Starts `program` with `args` in `dir`, standard input and output one end of a socket
  // pair; Master() is then the other end. With `inheritedFd`, that end is passed as that
  // descriptor instead, as a BBS passes a door the caller's socket, with standard input
  // from /dev/null and standard output and error to the file `outputFile`.
  bool StartOnSocket(const std::string& dir, const std::string& program,
                     const std::vector<std::string>& args, int inheritedFd = -1,
                     const std::string& outputFile = "");
  // Starts `program` with `args` in `dir`, standard input from /dev/null and standard output
  // and error on a pipe, and returns the first line it writes there (a server saying where
  // it listens); Connect then gives the test the connection to drive.
  std::string StartServer(const std::string& dir, const std::string& program,
                          const std::vector<std::string>& args);
  // Drives `fd`, a connection of the test's own, as it drives a socket pair's end.
  void Connect(int fd);
  // What the program wrote after its first line, once it has ended.
  std::string ServerOutput();
  // Shuts the test's end of a socket pair, as a caller who drops the connection does.
  void Hangup();
  // Closes a TCP connection without lingering: the program's end gets a reset (ECONNRESET),
  // as from a caller's line that broke, rather than an end of its input.
  void Reset();

  void Send(const std::string& bytes);
  // Gives the terminal a new size, as a window that is resized does.
  void Resize(int cols, int rows);
  // Reads what arrives until `done` holds; false on timeout.
  bool WaitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  bool WaitFor(const std::string& text);
  bool WaitForGone(const std::string& text);
  // Reads whatever arrives for `period`.
  void ReadFor(std::chrono::milliseconds period);
  // How the program ended, as from waitpid, once it has ended and its output is read;
  // nothing if that takes longer than `timeout`.
  std::optional<int> WaitForStatus(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  std::optional<int> WaitForExit();
  // How the program ended, as from waitpid, reading none of its output meanwhile (for a
  // terminal that has stopped reading); nothing if it is still running after `timeout`.
  std::optional<int> WaitForStatusUnread(std::chrono::milliseconds timeout);

  // Bytes sent to the program that it has not read yet.
  int UnreadInput();

  pid_t Pid() const { return pid_; }
  int Master() const { return master_; }
  const std::string& Wire() const { return wire_; }
  AnsiScreen screen;

 private:
  void ReadSome();

  pid_t pid_ = -1;
  int master_ = -1;
  bool open_ = true;
  std::optional<int> status_;
  std::string wire_;
  int serverOutput_ = -1;
};

}  // namespace qz::testing

#include "editor/door_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "door/door_config.h"
#include "editor/door_log.h"
#include "editor/drop_file.h"
#include "editor/editor.h"
#include "editor/screens.h"
#include "platform/dos_files.h"
#include "platform/exit_codes.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "term/terminal_backend.h"

namespace qz {

namespace {

bool IsSocket(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Whether two descriptors write to the same file: a BBS that gives a door one terminal for
// standard output and error would otherwise show its caller a message twice.
bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// A line the caller reads before any screen: CR LF on a socket, which no terminal turns LF
// into that for.
void WriteLine(int fd, const std::string& text, bool socket) {
  const std::string line = text + (socket ? "\r\n" : "\n");
  for (std::string_view rest = line; !rest.empty();) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(size_t(n));
  }
}

// A caller's name as the log shows it: on one line, with nothing a terminal would act on.
std::string Printable(const std::string& text) {
  std::string out;
  for (char ch : text) out += (uint8_t(ch) < 0x20 || ch == 0x7F) ? '?' : ch;
  return out.empty() ? "-" : out;
}

// "2026-12-18 01:02:03 node 2 Test Sysop: how it ended", in local time.
std::string LogEntry(const DropFile& drop, const std::string& node, const std::string& how) {
  std::string when = LocalTimeNow(TimeDetail::kSeconds);
  return (when.empty() ? "?" : when) + " node " + (node.empty() ? "-" : node) + " " +
         Printable(drop.realName) + ": " + how;
}

// A log that cannot be written costs the run nothing: the BBS's own log hears of it.
void Log(const std::string& program, const std::string& entry) {
  std::string error;
  if (!AppendDoorLog(".", entry, error))
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), kDoorLogName, error.c_str());
}

// How a run of the editor ended, for the log.
std::string HowItEnded(int exitCode, const std::string& reached) {
  if (!reached.empty()) return "ended: " + reached;
  if (exitCode == kExitOk) return "ended normally";
  if (exitCode == kExitBySignal + SIGHUP && CaughtStopSignal() == 0)
    return "ended: the caller dropped the connection";
  if (exitCode > kExitBySignal)
    return "ended by signal " + std::to_string(exitCode - kExitBySignal);
  if (exitCode == kExitLockHeld) return "ended: another program holds the door";
  return "ended with exit code " + std::to_string(exitCode);
}

// A drop file the door cannot run from: said to the caller where the connection is known
// (the socket, or standard output for a caller on standard I/O), on standard error, for
// the BBS's log, and in the door's log, in any case.
int RefuseDropFile(const std::string& program, const CommandLine& line, const DropFile& drop,
                   const std::string& error) {
  const std::string text = "drop file " + line.dropFile + ": " + error;
  std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
  if (drop.comm == DropFile::Comm::kSocket && drop.socket >= 0 && IsSocket(drop.socket))
    WriteLine(drop.socket, program + ": " + text, true);
  else if (drop.commKnown && drop.comm == DropFile::Comm::kLocal &&
           !SameFile(STDOUT_FILENO, STDERR_FILENO))
    WriteLine(STDOUT_FILENO, program + ": " + text,
              line.terminal.connection == TerminalConnection::kStream);
  Log(program,
      LogEntry(drop, line.operands.empty() ? "" : line.operands.front(), "refused: " + text));
  return kExitBadDropFile;
}

bool ReadDropFile(const std::string& path, std::string& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The drop file's node chooses QZRILLn.CFG as N on the command line does; a one-node door
// has only QZRILL.CFG, which the node then cannot mean to pass over.
void TakeNodeFromDropFile(CommandLine& line, const DropFile& drop) {
  if (!line.operands.empty() || drop.node.empty()) return;
  if (FileExists(".", NodeConfigFileName(drop.node)) || !FileExists(".", NodeConfigFileName("")))
    line.operands = {drop.node};
}

}  // namespace

int RunEditorWithin(const std::string& program, const CommandLine& line,
                    const SessionLimits& limits,
                    const std::function<void(int, const std::string&)>& ended) {
  LimitedBackend* limited = nullptr;
  BackendLayer layer;
  if (limits.timeLeft || limits.idle)
    layer = [&](ConsoleBackend& terminal) {
      auto backend = std::make_unique<LimitedBackend>(terminal, SteadyClock(), limits);
      limited = backend.get();
      return backend;
    };
  bool ran = false;
  const int exitCode = RunOnTerminal(
      program.c_str(), line.terminal,
      [&](Console& console) {
        ProgramOutcome outcome = RunEditor(console, ".", line.operands, program);
        ran = true;
        if (ended) ended(outcome.exitCode, limited != nullptr ? limited->Reached() : "");
        return outcome;
      },
      layer);
  if (!ran && ended) ended(exitCode, "");
  return exitCode;
}

int RunAsDoor(const std::string& program, CommandLine line) {
  // A caller who drops is noticed by a failed write and the read after it, never by SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  std::string bytes;
  std::string error;
  DropFile drop;
  if (!ReadDropFile(line.dropFile, bytes, error) ||
      !ParseDropFile(line.dropFile, bytes, drop, error))
    return RefuseDropFile(program, line, drop, error);
  const bool socket = drop.comm == DropFile::Comm::kSocket;
  if (socket) {
    if (!IsSocket(drop.socket))
      return RefuseDropFile(program, line, drop,
                            "line 2: " + std::to_string(drop.socket) + " is not an open socket");
    // Everything goes through the caller's socket from here on, the lines after the run
    // included; nothing reaches the terminal the door was started from.
    ::dup2(drop.socket, STDIN_FILENO);
    ::dup2(drop.socket, STDOUT_FILENO);
    if (drop.socket > STDERR_FILENO) ::close(drop.socket);
    line.terminal.connection = TerminalConnection::kStream;
    line.terminal.charset = TerminalCharset::kCp437;
  }
  TakeNodeFromDropFile(line, drop);
  // The caller's node, also where a one-node door reads QZRILL.CFG for it.
  const std::string node = line.operands.empty() ? drop.node : line.operands.front();
  std::string config;
  ReadFileBytes(".", ConfigFileNameFor(line.operands), config);
  // Before the lock or any file of the door is opened for writing: nothing of it is touched.
  if (!CallerIsSysop(drop, OperatorName(config), line.sysopLevel)) {
    WriteLine(STDOUT_FILENO, kOnlySysopMessage,
              line.terminal.connection == TerminalConnection::kStream);
    Log(program, LogEntry(drop, node, "refused: not the sysop"));
    return kExitOk;
  }
  return RunEditorWithin(program, line, CallerLimits(line, drop.minutesLeft),
                         [&](int exitCode, const std::string& reached) {
                           Log(program, LogEntry(drop, node, HowItEnded(exitCode, reached)));
                         });
}

}  // namespace qz

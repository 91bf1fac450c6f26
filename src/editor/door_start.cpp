#include "editor/door_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/dos_files.h"
#include "common/exit_codes.h"
#include "common/terminal_backend.h"
#include "door/door_config.h"
#include "editor/drop_file.h"
#include "editor/editor.h"

namespace qz {

namespace {

bool IsSocket(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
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

// A drop file the door cannot run from: said to the caller where the connection is known,
// and on standard error, for the BBS's log, in any case.
int RefuseDropFile(const std::string& program, const CommandLine& line, const DropFile& drop,
                   const std::string& error) {
  const std::string text = "drop file " + line.dropFile + ": " + error;
  std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
  if (drop.comm == DropFile::Comm::kSocket && drop.socket >= 0 && IsSocket(drop.socket))
    WriteLine(drop.socket, program + ": " + text, true);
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
  if (!line.operands.empty()) return;
  if (FileExists(".", NodeConfigFileName(drop.node)) || !FileExists(".", NodeConfigFileName("")))
    line.operands = {drop.node};
}

}  // namespace

int RunAsDoor(const std::string& program, CommandLine line) {
  std::string bytes;
  std::string error;
  DropFile drop;
  if (!ReadDropFile(line.dropFile, bytes, error) || !ParseDoor32(bytes, drop, error))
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
  std::string config;
  ReadFileBytes(".", ConfigFileNameFor(line.operands), config);
  // Before the lock or any file is opened for writing: nothing of the door is touched.
  if (!CallerIsSysop(drop, OperatorName(config), line.sysopLevel)) {
    WriteLine(STDOUT_FILENO, kOnlySysopMessage, socket);
    return kExitOk;
  }
  return RunOnTerminal(program.c_str(), line.terminal, [&](Console& console) {
    return RunEditor(console, ".", line.operands, program);
  });
}

}  // namespace qz

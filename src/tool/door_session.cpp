// qztool door-session: QZM as a BBS runs it as a door, without a BBS. Listens on a port of
// this machine only, and for each caller writes a DOOR32.SYS naming the caller's socket for
// a sysop, then starts QZM with that socket inherited: a sysop tries the door with telnet or
// their BBS terminal before touching the BBS's configuration. One caller at a time; others
// wait to be accepted.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tool/tool.h"

namespace qz {

namespace {

struct SessionOptions {
  int port = 0;
  std::string dir;
  int sessions = 0;  // 0: until stopped
  std::string qzm;
  long minutes = 60;
};

// The security level of the caller the drop file describes, which QZM is told to take as
// the sysop's: the caller here is whoever may reach this machine's loopback port.
constexpr long kSysopLevel = 255;

// QZM beside this program (the build directory), the launcher beside it (an installed
// qztool), or the launcher on PATH.
std::string FindQzm(const std::string& given) {
  if (!given.empty()) return given;
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string dir(self, size_t(n));
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    for (const char* name : {"QZM", "qzm"})
      if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
  }
  return "qzm";
}

// The operator's name of the door's configuration file (-c N's, QZRILL.CFG, or the first
// numbered one), so that the caller is the sysop by name as well as by level.
std::string OperatorOf(const ToolRun& run, const std::string& dir) {
  std::string name = run.configNumberGiven ? ConfigFileName(run) : "QZRILL.CFG";
  if (!run.configNumberGiven && !FileExists(dir, name)) {
    std::vector<NumberedConfigFile> numbered = FindNumberedConfigFiles(dir);
    if (!numbered.empty()) name = numbered.front().name;
  }
  std::string bytes;
  if (ReadFileBytes(dir, name, bytes) != 0) return "Sysop";
  size_t at = 0;
  for (int line = 1; line < 6 && at != std::string::npos; ++line) {
    at = bytes.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "Sysop";
  std::string operatorName = bytes.substr(at, bytes.find('\n', at) - at);
  while (!operatorName.empty() && (operatorName.back() == '\r' || operatorName.back() == ' '))
    operatorName.pop_back();
  return operatorName.empty() ? "Sysop" : operatorName;
}

bool WriteNew(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool whole = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  return ::close(fd) == 0 && whole;
}

std::string Door32ForSysop(int socket, const std::string& name, long minutes) {
  return "2\r\n" + std::to_string(socket) + "\r\n115200\r\nqztool door-session\r\n1\r\n" + name +
         "\r\n" + name + "\r\n" + std::to_string(kSysopLevel) + "\r\n" + std::to_string(minutes) +
         "\r\n1\r\n1\r\n";
}

int Listen(int& port, std::string& error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// One caller: the drop file in a directory of its own, as a BBS's node directory, and QZM
// in the door directory with the socket as it got it. Returns QZM's wait status, or -1.
int RunSession(const SessionOptions& options, const std::string& qzm, const std::string& name,
               int caller, std::string& error) {
  char nodeDir[] = "/tmp/qz-door-session-XXXXXX";
  if (::mkdtemp(nodeDir) == nullptr) {
    error = std::string("cannot make a node directory: ") + std::strerror(errno);
    return -1;
  }
  const std::string dropFile = std::string(nodeDir) + "/DOOR32.SYS";
  int status = -1;
  if (!WriteNew(dropFile, Door32ForSysop(caller, name, options.minutes))) {
    error = "cannot write " + dropFile;
  } else {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(options.dir.c_str()) != 0) ::_exit(126);
      const std::string level = std::to_string(kSysopLevel);
      ::execl(qzm.c_str(), qzm.c_str(), "--door", dropFile.c_str(), "--sysop-level", level.c_str(),
              static_cast<char*>(nullptr));
      ::execlp(qzm.c_str(), qzm.c_str(), "--door", dropFile.c_str(), "--sysop-level", level.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid < 0) error = std::string("cannot start QZM: ") + std::strerror(errno);
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::unlink(dropFile.c_str());
  ::rmdir(nodeDir);
  return status;
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

int Serve(ToolRun& run, const SessionOptions& given) {
  SessionOptions options = given;
  if (options.dir.empty()) options.dir = run.dir;
  std::string error;
  int listener = Listen(options.port, error);
  if (listener < 0) return Complain(run, "port " + std::to_string(given.port), error);
  CatchStopSignals(CallsOnStop::kInterrupt);
  const std::string qzm = FindQzm(options.qzm);
  const std::string name = OperatorOf(run, options.dir);
  std::fprintf(run.out, "Listening on 127.0.0.1 port %d: telnet localhost %d\n", options.port,
               options.port);
  std::fflush(run.out);
  for (int served = 0; options.sessions == 0 || served < options.sessions; ++served) {
    // A stop signal that came during a session ends the tool before the next caller.
    if (CaughtStopSignal() != 0) break;
    // Without close-on-exec: QZM inherits it, as from a BBS.
    int caller = ::accept(listener, nullptr, nullptr);
    if (CaughtStopSignal() != 0) {
      if (caller >= 0) ::close(caller);
      break;
    }
    if (caller < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      ::close(listener);
      return Complain(run, "port " + std::to_string(options.port), std::strerror(errno));
    }
    int status = RunSession(options, qzm, name, caller, error);
    ::close(caller);
    if (status < 0) {
      std::fprintf(run.err, "qztool: %s\n", error.c_str());
    } else {
      std::fprintf(run.out, "Session %d ended: QZM %s\n", served + 1,
                   DescribeStatus(status).c_str());
    }
    std::fflush(run.out);
  }
  ::close(listener);
  return kExitOk;
}

}  // namespace

void AddDoorSessionCommand(CLI::App& app, ToolRun& run) {
  auto options = std::make_shared<SessionOptions>();
  CLI::App* command = app.add_subcommand(
      "door-session",
      "Try QZM as a door without a BBS: listen on PORT of this machine (127.0.0.1 only), and "
      "for each caller write a DOOR32.SYS for a sysop naming the caller's socket and start QZM "
      "--door with it in DIR (the door directory), as a BBS does. Connect with telnet "
      "localhost PORT or a BBS terminal program; Ctrl-C ends it.");
  command->add_option("PORT", options->port, "The TCP port to listen on; 0 for any free one")
      ->required()
      ->check(CLI::Range(0, 65535));
  command->add_option("DIR", options->dir, "The door directory (default: -C's)");
  command->add_option("--sessions", options->sessions, "End after this many callers")
      ->check(CLI::NonNegativeNumber);
  command->add_option("--minutes", options->minutes, "The caller's minutes left")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  command->add_option("--qzm", options->qzm, "The QZM program (default: the one beside qztool)");
  command->callback([&run, options] { run.exitCode = Serve(run, *options); });
}

}  // namespace qz

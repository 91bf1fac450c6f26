// install: the door game's setup program on the terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/terminal_backend.h"
#include "installer/installer.h"

namespace {
constexpr int kUsageExit = 2;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  qz::InstallerOptions options;
  std::string error;
  switch (qz::ParseInstallerArgs(args, options, error)) {
    case qz::ArgsVerdict::kHelp:
      std::printf("%s", qz::InstallerHelp().c_str());
      return 0;
    case qz::ArgsVerdict::kError:
      std::fprintf(stderr, "install: %s\n%s\n", error.c_str(), qz::InstallerUsage().c_str());
      return kUsageExit;
    case qz::ArgsVerdict::kRun:
      break;
  }
  qz::InstallTerminalSignalHandlers();
  auto terminal = qz::TerminalBackend::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "install: %s\n", error.c_str());
    return 1;
  }
  qz::Console console(*terminal);
  qz::InstallerOutcome outcome = qz::RunInstaller(console, options);
  terminal->Restore();
  for (const std::string& line : outcome.afterword)
    std::printf("%s\n", qz::Cp437ToUtf8(line).c_str());
  std::fflush(stdout);
  qz::ReraisePendingSignal();
  return outcome.exitCode;
}

// install: the door game's setup program on the terminal.
#include <cstdio>
#include <string>
#include <vector>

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
  return qz::RunOnTerminal(
      "install", [&](qz::Console& console) { return qz::RunInstaller(console, options); });
}

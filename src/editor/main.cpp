// QZM: the question editor on the terminal.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/terminal_backend.h"
#include "editor/editor.h"
#include "editor/usage.h"

namespace {
constexpr int kUsageExit = 2;
}

int main(int argc, char** argv) {
  std::string name = qz::InvokedName(argv[0], std::getenv(qz::kInvokedAsVariable), "QZM");
  std::vector<std::string> args(argv + 1, argv + argc);
  qz::CommandLine line;
  std::string error;
  switch (qz::ParseCommandLine(args, {.operands = true}, line, error)) {
    case qz::ArgsVerdict::kHelp:
      std::printf("%s", qz::EditorHelp(name).c_str());
      return 0;
    case qz::ArgsVerdict::kVersion:
      std::printf("%s", qz::VersionText(name).c_str());
      return 0;
    case qz::ArgsVerdict::kError:
      std::fprintf(stderr, "%s: %s\n%s\n", name.c_str(), error.c_str(),
                   qz::EditorUsage(name).c_str());
      return kUsageExit;
    case qz::ArgsVerdict::kRun:
      break;
  }
  return qz::RunOnTerminal(name.c_str(), line.terminal, [&](qz::Console& console) {
    return qz::RunEditor(console, ".", line.operands);
  });
}

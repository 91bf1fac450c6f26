// install: the door game's setup program on the terminal.
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "term/command_line.h"
#include "term/terminal_backend.h"

int main(int argc, char** argv) {
  std::string name = qz::InvokedName(argv[0], std::getenv(qz::kInvokedAsVariable), "install");
  // Starting at argv + 1 keeps the program's own name out of the words the parser sees.
  std::vector<std::string> args(argv + 1, argv + argc);
  qz::InstallerOptions options;
  std::string error;
  qz::ArgsVerdict verdict = qz::ParseInstallerArgs(args, options, error);
  int answered = qz::AnswerCommandLine(verdict, name, error, qz::InstallerHelp(name),
                                       qz::InstallerUsage(name));
  // Zero or more is already the exit status, so the run ends before the terminal is opened; a
  // negative value means that there is an installer to run.
  if (answered >= 0) return answered;
  return qz::RunOnTerminal(name.c_str(), options.terminal, [&](qz::Console& console) {
    return qz::RunInstaller(console, options);
  });
}

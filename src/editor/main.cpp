// QZM: the question editor on the terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/terminal_backend.h"
#include "editor/editor.h"

int main(int argc, char** argv) {
  qz::InstallTerminalSignalHandlers();
  std::string error;
  auto terminal = qz::TerminalBackend::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "QZM: %s\n", error.c_str());
    return 1;
  }
  qz::Console console(*terminal);
  std::vector<std::string> args(argv + 1, argv + argc);
  qz::RunOutcome outcome = qz::RunEditor(console, ".", args);
  // The last screen (cleared at a normal end) stays on terminals without an alternate screen.
  terminal->Render(console.Screen());
  terminal->Restore();
  for (const std::string& line : outcome.afterword)
    std::printf("%s\n", qz::Cp437ToUtf8(line).c_str());
  std::fflush(stdout);
  qz::ReraisePendingSignal();
  return outcome.exitCode;
}

// Test-only program: takes over the terminal, shows a screen and then crashes, so that a
// test can check what the crash handler leaves behind. Never part of a shipped program.
#include <csignal>
#include <cstdio>
#include <string>

#include "term/console.h"
#include "term/terminal_backend.h"

int main() {
  qz::InstallTerminalSignalHandlers();
  std::string error;
  auto terminal = qz::TerminalBackend::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "crash probe: %s\n", error.c_str());
    return 1;
  }
  qz::ScreenModel screen;
  std::string text = "about to crash";
  for (size_t i = 0; i < text.size(); ++i) screen.cells[0][i].ch = uint8_t(text[i]);
  terminal->Render(screen);
  std::raise(SIGSEGV);
  return 0;
}

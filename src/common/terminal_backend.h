// The console on a real terminal, through ncursesw. The only place that includes curses:
// it renders the screen model and turns terminal input into PC key codes.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/terminal_options.h"

namespace qz {

class TerminalBackend : public ConsoleBackend {
 public:
  // Takes over the terminal on `in`/`out` (the process's standard streams by default).
  // Returns nullptr and sets `error` when there is no terminal to take over.
  static std::unique_ptr<TerminalBackend> Open(std::string& error, FILE* in = stdin,
                                               FILE* out = stdout);
  ~TerminalBackend() override;

  int NextKey(const ScreenModel& screen) override;
  void Delay(const ScreenModel& screen, int milliseconds) override;

  // Renders `screen` now (the model is otherwise drawn before each key read and pause).
  void Render(const ScreenModel& screen);
  // Gives the terminal back as it was. Idempotent; also run by the destructor.
  void Restore();
  // The signal that asked the program to end (SIGINT, SIGTERM, SIGHUP), or 0.
  static int PendingSignal();

 private:
  TerminalBackend() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The program edge shared by both programs: takes over the terminal, runs `run` on it,
// gives the terminal back, prints the afterword and returns the exit code. A pending
// termination signal is re-raised after the terminal is restored. Without a terminal it
// says so in one line on stderr, prefixed by `program`, and returns 1.
int RunOnTerminal(const char* program, const TerminalOptions& options,
                  const std::function<ProgramOutcome(Console&)>& run);
// The same with the terminal driven as its locale and TERM suggest.
int RunOnTerminal(const char* program, const std::function<ProgramOutcome(Console&)>& run);

// Installs the handlers that restore the terminal on every way out; call once at start.
void InstallTerminalSignalHandlers();
// After the terminal is restored: re-raises a pending termination signal with its default
// action, so the parent sees how the program ended.
void ReraisePendingSignal();

}  // namespace qz

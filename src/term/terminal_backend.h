// The console on a real terminal, through ncursesw or, for terminals that speak code page
// 437, through ANSI sequences of its own. The only place that includes curses or does
// terminal I/O: it renders the screen model and turns terminal input into PC key codes.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "term/console.h"
#include "term/terminal_options.h"

namespace qz {

class TerminalBackend : public ConsoleBackend {
 public:
  // Takes over the terminal on `in`/`out` (the process's standard streams by default), in
  // the character set `options` choose. Returns nullptr and sets `error` when there is no
  // terminal to take over.
  static std::unique_ptr<TerminalBackend> Open(std::string& error, FILE* in = stdin,
                                               FILE* out = stdout,
                                               const TerminalOptions& options = {});
  ~TerminalBackend() override;

  int NextKey(const ScreenModel& screen) override;
  int NextKeyWithin(const ScreenModel& screen, int milliseconds) override;
  void Delay(const ScreenModel& screen, int milliseconds) override;
  void CheckStop() override;

  // Renders `screen` now (the model is otherwise drawn before each key read and pause).
  void Render(const ScreenModel& screen);
  // Gives the terminal back as it was. Idempotent; also run by the destructor.
  void Restore();
  // Whether the screen goes out as code page 437 bytes (rather than UTF-8).
  bool SpeaksCp437() const;

 private:
  TerminalBackend() = default;
  int NextKeyBefore(const ScreenModel& screen,
                    std::optional<std::chrono::steady_clock::time_point> giveUp);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The program edge shared by both programs: takes over the terminal, runs `run` on it,
// gives the terminal back, prints the afterword and returns the exit code. A pending
// termination signal is re-raised after the terminal is restored. Without a terminal it
// says so in one line on stderr, prefixed by `program`, and returns kExitNoTerminal.
// `layer`, when given, puts a backend of its own between the terminal and the console: limits
// on the caller's time, say.
using BackendLayer = std::function<std::unique_ptr<ConsoleBackend>(ConsoleBackend& terminal)>;
int RunOnTerminal(const char* program, const TerminalOptions& options,
                  const std::function<ProgramOutcome(Console&)>& run,
                  const BackendLayer& layer = nullptr);
// The same with the character set chosen from the environment.
int RunOnTerminal(const char* program, const std::function<ProgramOutcome(Console&)>& run);

// Installs the handlers that restore the terminal on every way out; call once at start.
void InstallTerminalSignalHandlers();

}  // namespace qz

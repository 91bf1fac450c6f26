// How a run ends: normally with an outcome, or early, from deep inside a flow, by a thrown
// ProgramStop that only the program edge catches. No screen is needed to stop a run, so
// the storage layer stops with the same types as the programs on top of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/error_value.h"

namespace qz {

// What ends a run early: a run-time error, a lost connection or an exhausted test script.
// Caught only at the program edge, which restores the terminal and then reports `message`,
// one afterword line per line of it.
struct ProgramStop {
  int exitCode = 0;
  std::string message;
};

// A file operation that failed. `message` is the editor's run-time error line; `file` and
// `what` say the same for a command line, as "FILE: WHAT", with the DOS-style error number
// apart (0 for a refusal that is no file error) and the system's own error beside it.
struct FileStop : ProgramStop {
  std::string file;
  std::string what;
  int dosError = 0;
  int systemError = 0;
};

// How a whole run ended: the exit code, and lines that must stay readable in the terminal
// after the run (a not-found message, a run-time error), which the program edge prints
// once the terminal is restored.
struct ProgramOutcome {
  int exitCode = 0;
  std::vector<std::string> afterword;
  // Lines printed after the afterword as they are: host file names, which are in the
  // host's character set rather than code page 437.
  std::vector<std::string> hostNotes;
};

// Runs a program's `steps`; a ProgramStop they throw ends the run with its exit code and
// message, so nothing is thrown past here.
ProgramOutcome RunToOutcome(const std::function<void(ProgramOutcome&)>& steps);

// "Runtime error N at WHERE", the one form of a run-time error's line, followed by the
// system's own words for `systemError` when there is one.
std::string RuntimeErrorText(int dosError, const std::string& where, int systemError = 0);

// Stops the run with a FileStop for `dosError` (not 0) at `where`, with the system's error
// behind it (SystemErrorBehind in dos_files.h); `file` is the file the failure concerns, for
// a command line's message.
[[noreturn]] void StopOnFileError(int dosError, const std::string& where,
                                  const std::string& file = "");
// As StopOnFileError, with the system's error already taken (0 for none).
[[noreturn]] void StopOnSystemError(int dosError, int systemError, const std::string& where,
                                    const std::string& file = "");

// The program edge's one turn from an error value (error_value.h) to a stop: a file error as
// a run-time error, a refusal as "FILE not saved: WHY. Nothing was written.", each with its
// exit code. Nothing happens for no error. A stop request is the caller's to end the run by,
// with its own signal: here it is a run-time error with no number.
void Must(const ErrorValue& error);
// The FileStop that Must throws for `error`.
FileStop StopFor(const ErrorValue& error);

// Stops the run when `dosError` is not 0.
inline void Must(int dosError, const std::string& where, const std::string& file = "") {
  if (dosError != 0) StopOnFileError(dosError, where, file);
}

// As Must, for an operation on the file `name` in `dir`: the message names the file, and
// says so when it is no regular file (a device or a pipe in its place).
inline void MustFile(int dosError, const std::string& where, const std::string& dir,
                     const std::string& name) {
  if (dosError != 0) Must(FileFailureOn(dosError, where, dir, name));
}

}  // namespace qz

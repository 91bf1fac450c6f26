/*
 * Carries a failure from where it happens to the end of the run. The Stop and Must functions throw
 * a FileStop holding the exit code and texts; RunToOutcome, wrapped around a program's steps,
 * catches it as its base ProgramStop and turns it into an outcome.
 */
#include "platform/program_end.h"

#include "platform/dos_files.h"
#include "platform/exit_codes.h"

namespace qz {

ProgramOutcome RunToOutcome(const std::function<void(ProgramOutcome&)>& steps) {
  ProgramOutcome outcome;
  try {
    steps(outcome);
  } catch (const ProgramStop& stop) {
    // Whatever the steps had already put in the outcome stays; only the exit code is replaced, and
    // the message lines are added after earlier ones.
    outcome.exitCode = stop.exitCode;
    // A message of several lines is several afterword lines: no line break is printed raw.
    size_t start = 0;
    // "A\n\nB" gives three lines, the middle one empty; a final line break adds none, and an empty
    // message gives no line.
    while (start < stop.message.size()) {
      size_t end = stop.message.find('\n', start);
      if (end == std::string::npos) end = stop.message.size();
      outcome.afterword.push_back(stop.message.substr(start, end - start));
      start = end + 1;
    }
  }
  return outcome;
}

std::string RuntimeErrorText(int dosError, const std::string& where, int systemError) {
  std::string text = "Runtime error " + std::to_string(dosError) + " at " + where;
  if (systemError != 0) text += " (" + SystemErrorWords(systemError) + ")";
  return text;
}

void StopOnFileError(int dosError, const std::string& where, const std::string& file) {
  StopOnSystemError(dosError, SystemErrorBehind(dosError), where, file);
}

void StopOnSystemError(int dosError, int systemError, const std::string& where,
                       const std::string& file) {
  FileStop stop;
  stop.exitCode = dosError;
  stop.message = RuntimeErrorText(dosError, where, systemError);
  stop.file = file;
  stop.what = where;
  stop.dosError = dosError;
  stop.systemError = systemError;
  throw stop;
}

FileStop StopFor(const ErrorValue& error) {
  FileStop stop;
  stop.file = error.file;
  // `dosError` and `systemError` stay 0 here, which tells a refusal from a file error.
  if (error.kind == ErrorValue::kRefused) {
    stop.exitCode = kExitSaveRefused;
    stop.message = error.file + " not saved: " + error.reason + ". Nothing was written.";
    stop.what = "not saved: " + error.reason + "; nothing was written";
    return stop;
  }
  stop.exitCode = error.dos;
  stop.message = RuntimeErrorText(error.dos, error.operation, error.system);
  stop.what = error.operation;
  stop.dosError = error.dos;
  stop.systemError = error.system;
  if (error.completedLater) {
    // The line break makes this a second afterword line, while `what` is joined with a semicolon
    // to stay on one line.
    stop.message +=
        "\nThe save will be completed when QZM or a writing qztool command next opens the door.";
    stop.what +=
        "; the save will be completed when QZM or a writing qztool command next opens the door";
  }
  return stop;
}

void Must(const ErrorValue& error) {
  if (error) throw StopFor(error);
}

}  // namespace qz

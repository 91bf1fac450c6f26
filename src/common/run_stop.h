// The program edge's view of failures: an unhandled file error stops the run with
// "Runtime error N at LOC" and exit code N, after the terminal has been restored.
#pragma once

#include <string>

#include "common/console.h"
#include "common/dos_files.h"

namespace qz {

// Stops the run when `dosError` is not 0; `where` names the operation for the message.
inline void Must(int dosError, const std::string& where) {
  if (dosError != 0)
    throw ProgramStop{dosError, "Runtime error " + std::to_string(dosError) + " at " + where};
}

// As Must, for an operation on the file `name` in `dir`: the message names the file, and
// says so when it is no regular file (a device or a pipe in its place).
inline void MustFile(int dosError, const std::string& where, const std::string& dir,
                     const std::string& name) {
  if (dosError == 0) return;
  Must(dosError, where + " " + NameInMessage(dir, name));
}

// Long passes over a file read no key, so they look for a request to end (a signal) every
// few thousand records: often enough to end at once, rarely enough to cost nothing.
inline void CheckStopEvery(Console& console, int64_t done) {
  constexpr int64_t kRecordsPerCheck = 4096;
  if (done % kRecordsPerCheck == 0) console.CheckStop();
}

}  // namespace qz

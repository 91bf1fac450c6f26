// A failed operation on one of the door's files stops the run with "Runtime error N at
// WHERE FILE" and exit code N; the program edge reports it after restoring the terminal.
#pragma once

#include <string>

#include "platform/dos_files.h"
#include "platform/program_end.h"

namespace qz {

// As Must, for an operation on the file `name` in `dir`: the message names the file, and
// says so when it is no regular file (a device or a pipe in its place).
inline void MustFile(int dosError, const std::string& where, const std::string& dir,
                     const std::string& name) {
  if (dosError == 0) return;
  // Taken before NameInMessage looks at the file, which may fail in its turn.
  int systemError = SystemErrorBehind(dosError);
  StopOnSystemError(dosError, systemError, where + " " + NameInMessage(dir, name), name);
}

}  // namespace qz

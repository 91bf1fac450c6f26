// The program edge's view of failures: an unhandled file error stops the run with
// "Runtime error N at LOC" and exit code N, after the terminal has been restored.
#pragma once

#include <string>

#include "common/console.h"

namespace qz {

// Stops the run when `dosError` is not 0; `where` names the operation for the message.
inline void Must(int dosError, const char* where) {
  if (dosError != 0)
    throw ProgramStop{dosError, "Runtime error " + std::to_string(dosError) + " at " + where};
}

}  // namespace qz

// The question editor as a whole run: start-up, browsing, the save prompt.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"

namespace qz {

struct RunOutcome {
  int exitCode = 0;
  // Lines that must stay readable in the terminal after the run (not-found messages, a
  // run-time error); the program edge prints them once the terminal is restored.
  std::vector<std::string> afterword;
};

// Runs the editor in door directory `dir` with the command-line arguments `args` (without
// the program name). Every failure ends up in the outcome; nothing is thrown.
RunOutcome RunEditor(Console& console, const std::string& dir,
                     const std::vector<std::string>& args);

// The configuration file name for the command line: "QZRILL.CFG", or "QZRILL" + the first
// argument + ".CFG" cut to 12 characters.
std::string ConfigFileNameFor(const std::vector<std::string>& args);

}  // namespace qz

// The question editor as a whole run: start-up, browsing, the save prompt.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"

namespace qz {

using RunOutcome = ProgramOutcome;

// Runs the editor in door directory `dir` with the command-line arguments `args` (without
// the program name). Every failure ends up in the outcome; nothing is thrown.
RunOutcome RunEditor(Console& console, const std::string& dir,
                     const std::vector<std::string>& args);

// The configuration file name for the command line: "QZRILL.CFG", or "QZRILL" + the first
// argument + ".CFG" cut to 12 characters.
std::string ConfigFileNameFor(const std::vector<std::string>& args);

// The usage line and the help text, naming the program as `program`.
std::string EditorUsage(const std::string& program);
std::string EditorHelp(const std::string& program);

}  // namespace qz

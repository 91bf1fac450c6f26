// QZM started by a BBS as a door (--door DROPFILE): the drop file read, the caller's
// connection taken over, the caller checked, then the editor's usual run on it.
#pragma once

#include <string>

#include "common/command_line.h"

namespace qz {

// The message every caller but the sysop gets, alone.
inline constexpr const char* kOnlySysopMessage = "Only the sysop can edit the trivia questions.";

// Runs the editor as `program` for the door run that `line` describes (line.dropFile not
// empty) in the current directory, and returns the exit code.
int RunAsDoor(const std::string& program, CommandLine line);

}  // namespace qz

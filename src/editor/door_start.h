// QZM started by a BBS as a door (--door DROPFILE): the drop file read, the caller's
// connection taken over, the caller checked, then the editor's usual run on it, within the
// caller's time, and one line for the run in the door's log.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "editor/caller_limits.h"
#include "term/command_line.h"
#include "term/session_limits.h"

namespace qz {

// The message every caller but the sysop gets, alone.
inline constexpr const char* kOnlySysopMessage = "Only the sysop can edit the trivia questions.";

// Runs the editor as `program` for the door run that `line` describes (line.dropFile not
// empty) in the current directory, and returns the exit code.
int RunAsDoor(const std::string& program, CommandLine line);

// The editor's run as `program` on the terminal `line` names, within `limits`. `ended`, when
// given, is called as the run ends (before a stop signal ends the process) with the exit
// code and the limit that ended it, in words, or "".
int RunEditorWithin(const std::string& program, const CommandLine& line,
                    const SessionLimits& limits,
                    const std::function<void(int, const std::string&)>& ended = nullptr);

}  // namespace qz

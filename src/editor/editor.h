// The question editor as a whole run: start-up, browsing, the save prompt.
#pragma once

#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "term/console.h"

namespace qz {

// Runs the editor in door directory `dir` with the command-line arguments `args` (without
// the program name). Every failure ends up in the outcome; nothing is thrown. `programName`
// is the name the sysop started it by, for the commands its messages suggest.
ProgramOutcome RunEditor(Console& console, const std::string& dir,
                         const std::vector<std::string>& args,
                         const std::string& programName = "QZM");

// Takes questionTotal and the per-category counts of the open question file, then rewinds
// it. `openError` is the error of opening the file, if any: the run stops here with it.
void CountQuestions(EditorState& s, int openError = 0);

}  // namespace qz

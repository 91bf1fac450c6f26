// Start-up steps of the editor that other code (benches, tests) runs on its own.
#pragma once

#include "editor/editor_state.h"

namespace qz {

// Takes QuestionTotal and the per-category counts of the open question file, then rewinds
// it. `openError` is the error of opening the file, if any: the run stops here with it.
void CountQuestions(EditorState& s, int openError = 0);

}  // namespace qz

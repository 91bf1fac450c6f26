// Start-up steps of the question editor that benches and tests also run on their own.
#pragma once

#include "editor/editor_state.h"

namespace qz {

// The counting pass: the record total and the records of each category 1-16 of the open
// question file, then back to its first record. `openError` is what opening the file gave;
// any failure stops the run.
void CountQuestions(EditorState& s, int openError);

}  // namespace qz

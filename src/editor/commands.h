// The commands of the browsing loop, one source per command group.
#pragma once

#include "editor/editor_state.h"

namespace qz {

// Browsing (browse.cpp).
void RunBrowsingLoop(EditorState& s);

// Field editor (field_editor.cpp).
void EditFields(EditorState& s);
// Text search (search.cpp).
void SearchQuestions(EditorState& s);
// Category moves (category_moves.cpp).
void MoveQuestion(EditorState& s);
void MoveCategory(EditorState& s);
// Question report (report.cpp).
void ShowReport(EditorState& s);

}  // namespace qz

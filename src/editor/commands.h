// The commands of the browsing loop, one source per command group.
#pragma once

#include "editor/editor_state.h"

namespace qz {

// What the browsing loop does after a command.
enum class AfterCommand {
  kNothing,  // shows the current record again
  kChanged,  // keeps the current record, as changed, among the pending changes first
  kQuit,     // ends browsing
};

// Browsing (browse.cpp).
void RunBrowsingLoop(EditorState& s);

// Field editor (field_editor.cpp).
AfterCommand EditFields(EditorState& s);
// Text search (search.cpp).
AfterCommand SearchQuestions(EditorState& s);
// Category moves (category_moves.cpp).
AfterCommand MoveQuestion(EditorState& s);
AfterCommand MoveCategory(EditorState& s);
// Question report (report.cpp).
AfterCommand ShowReport(EditorState& s);

}  // namespace qz

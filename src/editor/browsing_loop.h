// The browsing loop: the record shown, the command bar, and a command for each key.
#pragma once

#include "editor/editor_state.h"

namespace qz {

// What the browsing loop does after a command.
enum class AfterCommand {
  kNothing,  // shows the current record again
  kChanged,  // keeps the current record, as changed, among the pending changes first
  kQuit,     // ends browsing
};

// Shows the first record and runs the operator's commands until Q or ESC.
void RunBrowsingLoop(EditorState& s);

}  // namespace qz

// The end of an editor run: the save prompt and what its three choices do.
#pragma once

#include "editor/editor_state.h"

namespace qz {

// Clears the screen, shows the save box and acts on S, A or M.
void RunSavePrompt(EditorState& s);

}  // namespace qz

// The E command: the question's two lines and its answer edited in place.
#pragma once

#include "editor/browsing_loop.h"

namespace qz {

// Edits the current record until ENTER (changes kept) or ESC (the version shown before is
// back); kChanged when any key changed a text.
AfterCommand EditFields(EditorState& s);

}  // namespace qz

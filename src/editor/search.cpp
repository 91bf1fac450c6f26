#include "editor/commands.h"

namespace qz {

// Not available yet: the key does nothing.
void SearchQuestions(EditorState&) {}

}  // namespace qz

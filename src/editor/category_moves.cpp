#include "editor/commands.h"

namespace qz {

// Not available yet: the keys do nothing.
void MoveQuestion(EditorState&) {}
void MoveCategory(EditorState&) {}

}  // namespace qz

#include "editor/commands.h"

namespace qz {

// Not available yet: the key does nothing.
void ShowReport(EditorState&) {}

}  // namespace qz

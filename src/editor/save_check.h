// Whether the work of a run could be saved at all, found out before browsing starts, so that
// an operator never edits for an hour only to lose everything at the save prompt.
#pragma once

#include <string>
#include <vector>

#include "editor/editor_state.h"

namespace qz {

// Why no save of the open question file could succeed, as the end of "Cannot save: ...":
// the door directory, the question file or, for "QZDATA.DAT", the player file cannot be
// written. Empty when nothing stands in the way. A missing player file stands in no way.
std::string SaveObstacle(const EditorState& s);

// Names `obstacle` on the editor screen and asks whether to browse read-only. True for Y
// (the run goes on with `readOnly` set); false for N, with the reason kept for the terminal.
bool AskToBrowseReadOnly(EditorState& s, const std::string& obstacle,
                         std::vector<std::string>& afterword);

}  // namespace qz

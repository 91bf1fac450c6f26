// Saving and merging in the editor: the save core of save_core.h, shown in the save box.
#pragma once

#include "door/save_core.h"
#include "editor/editor_state.h"

namespace qz {

// Saves the edited file (mergeFirst false) or merges the uploads into "QZDATA.DAT" and
// saves that (mergeFirst true), showing its progress in the save box. When "UPLOAD.DAT"
// cannot be opened for a merge, a message goes where the save box's key line was and no
// uploads are added. A file failure stops the program with a run-time error and leaves
// every file as it was. The recovery journal goes as soon as the new files are in place.
void RewriteQuestionFile(EditorState& s, bool mergeFirst);

}  // namespace qz

// Saving and merging in the editor: the save of its edit session, shown in the save box.
#pragma once

#include <exception>

#include "door/save_core.h"
#include "editor/editor_state.h"

namespace qz {

// Saves the edited file (mergeFirst false) or merges the uploads into "QZDATA.DAT" and
// saves that (mergeFirst true), showing its progress in the save box. When "UPLOAD.DAT"
// cannot be opened for a merge, a message goes where the save box's key line was and no
// uploads are added. A file failure stops the program with a run-time error and leaves
// every file as it was. The recovery journal goes as soon as the new files are in place.
void RewriteQuestionFile(EditorState& s, bool mergeFirst);

// The console's check for a request to end (a signal), as a long pass of the door asks it.
// The stop the console throws is kept in `stop` and the door told to end: the door's
// clean-up runs before the run ends.
std::function<bool()> StopCheckFor(EditorState& s, std::exception_ptr& stop);
// The edge of a door operation: ends the run with the stop that ended it, or with its
// error; does nothing when it succeeded.
void MustHaveSucceeded(const std::exception_ptr& stop, const ErrorValue& error);

}  // namespace qz

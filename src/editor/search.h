// The S command: a text searched for in the questions and answers, forward from a record.
#pragma once

#include "editor/browsing_loop.h"
#include "editor/search_matcher.h"

namespace qz {

// Asks for a text and where to start, then shows each hit until the operator quits or the
// file ends (back then on the record the pass began on).
AfterCommand SearchQuestions(EditorState& s);

}  // namespace qz

// The R command: the question file's totals per category.
#pragma once

#include "editor/browsing_loop.h"

namespace qz {

AfterCommand ShowReport(EditorState& s);

}  // namespace qz

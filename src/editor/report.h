// The R command: the question file's totals per category.
#pragma once

#include "editor/browse.h"

namespace qz {

AfterCommand ShowReport(EditorState& s);

}  // namespace qz

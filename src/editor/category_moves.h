// The M and C commands: one question, or every question of a category, moved to another.
#pragma once

#include <string_view>

#include "editor/browsing_loop.h"

namespace qz {

struct CategoryPrompt {
  int column;
  int row;
  std::string_view text;
  int inputColumn;
  int inputRow;
};

// Writes the prompt in the attribute in force, then reads the answer at the input position
// in yellow on cyan, until the first two characters typed give a number from 1 to 16. An
// earlier answer is not wiped: the next one is echoed over it.
int ReadCategoryNumber(EditorState& s, const CategoryPrompt& prompt);

// Moves the current question; the loop keeps the change.
AfterCommand MoveQuestion(EditorState& s);
// Rewrites the question file with a category's questions moved, the pending versions
// following, and comes back to the record shown.
AfterCommand MoveCategory(EditorState& s);

}  // namespace qz

// Asking for a category number, shared by the single-question and whole-category moves.
#pragma once

#include <string_view>

#include "editor/editor_state.h"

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

}  // namespace qz

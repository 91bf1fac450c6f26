// The S command's text test, exposed so that it can be checked on its own.
#pragma once

#include "common/counted_string.h"

namespace qz {

constexpr size_t kSearchTextCapacity = 35;
constexpr size_t kQuestionTextCapacity = 76;

using SearchText = CountedString<kSearchTextCapacity>;
using QuestionText = CountedString<kQuestionTextCapacity>;

// True when `upperText` (already upper-cased) occurs in `field`, ignoring the case of the
// field's letters a-z. An empty text is found in every field, an empty one included.
bool ContainsText(const SearchText& upperText, const QuestionText& field);

}  // namespace qz

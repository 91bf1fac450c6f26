// The S command: a text searched for in the questions and answers, forward from a record.
#pragma once

#include "door/counted_string.h"
#include "door/question_file.h"
#include "editor/browse.h"

namespace qz {

constexpr size_t kSearchTextCapacity = 35;

using SearchText = CountedString<kSearchTextCapacity>;
using QuestionText = CountedString<kQuestionTextCapacity>;

// True when `upperText` (already upper-cased) occurs in `field`, ignoring the case of the
// field's letters a-z. An empty text is found in every field, an empty one included.
bool ContainsText(const SearchText& upperText, const QuestionText& field);
// The same for the two question lines and the answer of `record`, a record's bytes as stored.
bool RecordContainsText(const SearchText& upperText, const uint8_t* record);

// Asks for a text and where to start, then shows each hit until the operator quits or the
// file ends (back then on the record the pass began on).
AfterCommand SearchQuestions(EditorState& s);

}  // namespace qz

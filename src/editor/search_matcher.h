// The matcher under the S command: finds an upper-cased text in a record's fields,
// ignoring the case of their letters, sixteen positions at a time where the processor
// allows. All of the search's processor-specific code is kept in this one place.
#pragma once

#include <cstdint>
#include <memory>

#include "door/counted_string.h"
#include "door/question_file.h"

namespace qz {

constexpr size_t kSearchTextCapacity = 35;

using SearchText = CountedString<kSearchTextCapacity>;
using QuestionText = CountedString<kQuestionTextCapacity>;

// True when `upperText` (already upper-cased) occurs in `field`, ignoring the case of the
// field's letters a-z. An empty text is found in every field, an empty one included.
bool ContainsText(const SearchText& upperText, const QuestionText& field);
// The same for the two question lines and the answer of `record`, a record's bytes as stored.
bool RecordContainsText(const SearchText& upperText, const uint8_t* record);

// `upperText` (already upper-cased, and kept by reference: it must outlive the matcher),
// prepared once for a pass over many records; the records themselves are searched without
// allocating.
class TextMatcher {
 public:
  explicit TextMatcher(const SearchText& upperText);
  ~TextMatcher();
  // RecordContainsText for this text.
  bool FoundInRecord(const uint8_t* record) const;

 private:
  struct Prepared;
  std::unique_ptr<const Prepared> prepared_;
};

}  // namespace qz

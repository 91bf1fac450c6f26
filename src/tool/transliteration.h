// Characters that code page 437 lacks, replaced by the closest text: typographic quotes by
// plain ones, dashes by "-", "ł" by "l", "€" by "EUR". ICU's Latin-ASCII transliteration
// does the work; a character that code page 437 has ("é", "ß", "£") is never touched, but
// one that it has only as a control byte ("•" is 7, "→" is 26) is replaced: "*", "->".
#pragma once

#include <memory>
#include <string>

namespace qz {

class Transliteration {
 public:
  Transliteration();
  ~Transliteration();
  Transliteration(const Transliteration&) = delete;
  Transliteration& operator=(const Transliteration&) = delete;

  // False when ICU could not build the transliterator (its data missing).
  bool Ready() const;
  // Replaces in `utf8` every character without a code page 437 form by its transliteration,
  // where that has one; true when anything changed. Bytes that are not valid UTF-8 are kept
  // as they are, for the conversion after it to report.
  bool Apply(std::string& utf8) const;

 private:
  struct Icu;
  std::unique_ptr<Icu> icu_;
};

}  // namespace qz

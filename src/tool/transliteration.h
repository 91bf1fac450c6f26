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
  // where that has one; true when anything changed. A word (up to a space) that needs it is
  // transliterated whole: its letters of other scripts than Latin go too, even those that
  // code page 437 has, so that no word comes out half Greek. Bytes that are not valid UTF-8
  // are kept as they are, for the conversion after it to report.
  bool Apply(std::string& utf8) const;

 private:
  struct Icu;
  std::unique_ptr<Icu> icu_;
};

// `utf8` in Unicode's composed form (NFC: "e" and a combining acute become the one "é" that
// code page 437 has), without the invisible format characters (soft hyphen, zero-width
// space, direction marks), which show nothing. A text that is not valid UTF-8 is left as it
// is, for the conversion to name.
void ComposeText(std::string& utf8);

}  // namespace qz

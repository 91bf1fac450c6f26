#include "editor/search.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/run_stop.h"
#include "editor/screens.h"

namespace qz {

namespace {

constexpr size_t kBlock = 16;

// What one byte of the text matches in a field: byte b matches when (b | fold) == target.
// For a letter A-Z, fold is 0x20 and both cases match (no other byte ORs to a lower-case
// letter); anything else matches only itself.
struct ByteMatch {
  uint8_t fold;
  uint8_t target;
};

ByteMatch MatchFor(uint8_t upper) {
  if (upper >= 'A' && upper <= 'Z') return {0x20, uint8_t(upper | 0x20)};
  return {0, upper};
}

// Finds where one byte of the text may stand, sixteen positions at a time: bit i of a mask
// is set when byte i of the 16 at `p` matches.
#if defined(__SSE2__)
class BlockMatcher {
 public:
  explicit BlockMatcher(ByteMatch m)
      : fold_(_mm_set1_epi8(char(m.fold))), target_(_mm_set1_epi8(char(m.target))) {}
  uint32_t Mask(const uint8_t* p) const {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, fold_), target_)));
  }

 private:
  __m128i fold_;
  __m128i target_;
};
#else
class BlockMatcher {
 public:
  explicit BlockMatcher(ByteMatch m) : m_(m) {}
  uint32_t Mask(const uint8_t* p) const {
    uint32_t mask = 0;
    for (size_t i = 0; i < kBlock; ++i) mask |= uint32_t((p[i] | m_.fold) == m_.target) << i;
    return mask;
  }

 private:
  ByteMatch m_;
};
#endif

// The text searched for, upper-cased, prepared once for a pass over every record: nothing
// is allocated, and start positions are found sixteen at a time by the text's first two
// bytes (the first in either case where it is a letter, exactly as compared; the second
// as a filter only) before any is compared in full.
class Needle {
 public:
  explicit Needle(std::string_view upper)
      : upper_(upper),
        first_(MatchFor(upper.empty() ? 0 : uint8_t(upper[0]))),
        second_(MatchFor(upper.size() > 1 ? uint8_t(upper[1]) : 0)),
        pair_(upper.size() > 1) {}

  // True when the text occurs in the first `length` of the kQuestionTextCapacity bytes at
  // `chars`, ignoring the case of their letters a-z. Blocks are read from the field's own
  // storage while they fit in it; bytes past the text are never taken as a start.
  bool FoundIn(const uint8_t* chars, size_t length) const {
    if (upper_.size() > length) return false;
    if (upper_.empty()) return true;
    const size_t lastStart = length - upper_.size();
    uint8_t tail[2 * kBlock];
    for (size_t base = 0; base <= lastStart; base += kBlock) {
      // The second byte's block starts one further on: both must lie in the field.
      const uint8_t* block = chars + base;
      if (base + kBlock + 1 > kQuestionTextCapacity) {
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, block, kQuestionTextCapacity - base);
        block = tail;
      }
      uint32_t mask = first_.Mask(block);
      if (pair_) mask &= second_.Mask(block + 1);
      for (; mask != 0; mask &= mask - 1) {
        const size_t start = base + size_t(__builtin_ctz(mask));
        if (start > lastStart) return false;
        if (MatchesAt(chars, start)) return true;
      }
    }
    return false;
  }

  // `field` is a text field as stored in a record: a length byte, then the characters.
  bool FoundInField(const uint8_t* field) const {
    return FoundIn(field + 1, std::min<size_t>(field[0], kQuestionTextCapacity));
  }

 private:
  // The first byte matched already.
  bool MatchesAt(const uint8_t* chars, size_t start) const {
    for (size_t i = 1; i < upper_.size(); ++i)
      if (UpCase(chars[start + i]) != uint8_t(upper_[i])) return false;
    return true;
  }

  std::string_view upper_;
  BlockMatcher first_;
  BlockMatcher second_;
  bool pair_;
};

}  // namespace

bool ContainsText(const SearchText& upperText, const QuestionText& field) {
  return Needle(upperText.Text()).FoundIn(field.chars.data(), field.Length());
}

namespace {

enum class PassEnd { kHit, kNotFound };

void UpCaseInPlace(SearchText& text) {
  for (size_t i = 0; i < text.Length(); ++i) text.chars[i] = UpCase(text.chars[i]);
}

// `record` is a record's bytes as stored.
bool RecordContains(const uint8_t* record, const Needle& needle) {
  return needle.FoundInField(record + kOffsetQuestion1) ||
         needle.FoundInField(record + kOffsetQuestion2) ||
         needle.FoundInField(record + kOffsetAnswer);
}

// Reads on from just after the current record until one contains `text` (true, with that
// record current) or the file ends (false).
bool ReadForwardToHit(EditorState& s, const SearchText& text) {
  const Needle needle(text.Text());
  int64_t read = 0;
  return s.browser.NextMatching(
      [&s, &needle, &read](const uint8_t* record) {
        CheckStopEvery(s.console, ++read);
        return RecordContains(record, needle);
      },
      "searching the questions");
}

void ReadStartChoice(Console& con, bool& fromBeginning) {
  for (;;) {
    uint8_t key = UpCase(con.ReadKey());
    if (key == 'T' || key == 'B') {
      fromBeginning = key == 'B';
      return;
    }
  }
}

// After a hit: true when the operator asks for the next occurrence.
bool AskForNextOccurrence(EditorState& s) {
  Console& con = s.console;
  DrawRecord(s);
  con.WriteAt(8, 18, std::string(66, ' '));
  con.WriteAt(8, 19, std::string(71, ' '));
  con.WriteAt(8, 20, "Text found!  <N>ext Occurrence or <Q>uit?" + std::string(13, ' '));
  for (;;) {
    uint8_t key = UpCase(con.ReadKey());
    if (key == 'N') return true;
    if (key == 'Q') break;
  }
  con.WriteAt(8, 20, std::string(48, ' '));
  return false;
}

// Goes back to the record the pass started on, in the version that was on screen then.
void ReturnAfterNotFound(EditorState& s, const ShownRecord& shown) {
  Console& con = s.console;
  con.WriteAt(8, 20, "Text Not Found.  Press any Key");
  con.WaitAnyKey();
  con.WriteAt(8, 18, std::string(66, ' '));
  con.WriteAt(8, 19, std::string(71, ' '));
  con.WriteAt(8, 20, std::string(30, ' '));
  s.browser.ReturnTo(shown);
}

PassEnd RunPass(EditorState& s, SearchText& text, bool fromBeginning) {
  s.console.WriteAt(8, 20, "Searching.........." + std::string(31, ' '));
  const ShownRecord shown = s.browser.Shown();
  if (fromBeginning) s.browser.Rewind();
  UpCaseInPlace(text);
  if (!ReadForwardToHit(s, text)) {
    ReturnAfterNotFound(s, shown);
    return PassEnd::kNotFound;
  }
  return PassEnd::kHit;
}

}  // namespace

AfterCommand SearchQuestions(EditorState& s) {
  Console& con = s.console;
  con.SetAttr(kAttrPrompt);
  con.WriteAt(8, 18, "Enter case insensitive text to search for: (35 characters or less)");
  con.GotoXY(8, 19);
  SearchText text;
  text.Set(con.ReadLine(int(kSearchTextCapacity)));
  con.WriteAt(8, 20, "search from: <T>his Record or <B>eginning of file");
  bool fromBeginning = false;
  ReadStartChoice(con, fromBeginning);
  // Only the first pass may start at the beginning; every later one goes on after a hit.
  while (RunPass(s, text, fromBeginning) == PassEnd::kHit && AskForNextOccurrence(s))
    fromBeginning = false;
  return AfterCommand::kNothing;
}

}  // namespace qz

#include "editor/search.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/run_stop.h"
#include "editor/screens.h"

namespace qz {

namespace {

constexpr size_t kBlock = 16;

// Bit i is set when byte i of the 16 at `p` is `a` or `b`.
uint32_t MatchMask(const uint8_t* p, uint8_t a, uint8_t b) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(a))),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(b))));
  return uint32_t(_mm_movemask_epi8(hits));
#else
  uint32_t mask = 0;
  for (size_t i = 0; i < kBlock; ++i) mask |= uint32_t(p[i] == a || p[i] == b) << i;
  return mask;
#endif
}

bool MatchesAt(std::string_view haystack, size_t start, std::string_view upperNeedle) {
  for (size_t i = 1; i < upperNeedle.size(); ++i)
    if (UpCase(uint8_t(haystack[start + i])) != uint8_t(upperNeedle[i])) return false;
  return true;
}

}  // namespace

bool ContainsText(const SearchText& upperText, const QuestionText& field) {
  std::string_view needle = upperText.Text();
  std::string_view haystack = field.Text();
  if (needle.size() > haystack.size()) return false;
  if (needle.empty()) return true;
  // The search runs over every record of the file: nothing is allocated, and start
  // positions are found sixteen at a time by their first byte (in either case) before any
  // is compared in full. Blocks are read from the field's own storage while they fit in it;
  // bytes past the text are never taken as a start.
  const uint8_t first = uint8_t(needle[0]);
  const uint8_t firstLower = (first >= 'A' && first <= 'Z') ? uint8_t(first + 32) : first;
  const size_t lastStart = haystack.size() - needle.size();
  for (size_t base = 0; base <= lastStart; base += kBlock) {
    uint8_t tail[kBlock] = {};
    const uint8_t* block = field.chars.data() + base;
    if (base + kBlock > field.chars.size()) {
      std::memcpy(tail, block, field.chars.size() - base);
      block = tail;
    }
    for (uint32_t mask = MatchMask(block, first, firstLower); mask != 0; mask &= mask - 1) {
      const size_t start = base + size_t(__builtin_ctz(mask));
      if (start > lastStart) return false;
      if (MatchesAt(haystack, start, needle)) return true;
    }
  }
  return false;
}

namespace {

enum class PassEnd { kHit, kNotFound };

void UpCaseInPlace(SearchText& text) {
  for (size_t i = 0; i < text.Length(); ++i) text.chars[i] = UpCase(text.chars[i]);
}

bool RecordContains(const QuestionRecord& record, const SearchText& text) {
  return ContainsText(text, record.question1) || ContainsText(text, record.question2) ||
         ContainsText(text, record.answer);
}

// Reads on from just after the current record until one contains `text` (true, with that
// record current) or the file ends (false).
bool ReadForwardToHit(EditorState& s, const SearchText& text) {
  for (int64_t read = 0;; ++read) {
    CheckStopEvery(s.console, read + 1);
    if (!s.browser.Next("searching the questions")) return false;
    if (RecordContains(s.browser.Current(), text)) return true;
  }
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

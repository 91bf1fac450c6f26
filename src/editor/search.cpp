#include "editor/search.h"

#include "common/run_stop.h"
#include "editor/commands.h"
#include "editor/screens.h"

namespace qz {

bool ContainsText(const SearchText& upperText, const QuestionText& field) {
  std::string_view needle = upperText.Text();
  std::string_view haystack = field.Text();
  if (needle.size() > haystack.size()) return false;
  // Compared in place: the search runs over every record of the file, so nothing may be
  // allocated per field.
  for (size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    size_t i = 0;
    while (i < needle.size() && UpCase(uint8_t(haystack[start + i])) == uint8_t(needle[i])) ++i;
    if (i == needle.size()) return true;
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

// Reads on from just after CurrentRecord, each record with its pending version laid over it,
// until one contains `text` (true) or the file ends (false).
bool ReadForwardToHit(EditorState& s, const SearchText& text) {
  for (;;) {
    bool atEnd = true;
    Must(s.file.AtEnd(atEnd), "searching the questions");
    if (atEnd) return false;
    Must(s.file.Read(s.currentRecord), "searching the questions");
    ++s.currentPosition;
    s.cache.Overlay(s.currentPosition, s.currentRecord);
    if (RecordContains(s.currentRecord, text)) return true;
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
void ReturnAfterNotFound(EditorState& s, int64_t returnPosition, const QuestionRecord& shown) {
  Console& con = s.console;
  con.WriteAt(8, 20, "Text Not Found.  Press any Key");
  con.WaitAnyKey();
  con.WriteAt(8, 18, std::string(66, ' '));
  con.WriteAt(8, 19, std::string(71, ' '));
  con.WriteAt(8, 20, std::string(30, ' '));
  if (returnPosition >= 0) {
    // With the overlay, so that a pending edit of that record is neither hidden nor lost.
    ReadRecordAt(s, returnPosition);
    return;
  }
  // An empty file: there was no record to read, so the empty one on screen stays.
  s.currentPosition = returnPosition;
  s.currentRecord = shown;
  Must(s.file.Seek(0), "positioning the question file");
}

PassEnd RunPass(EditorState& s, SearchText& text, bool fromBeginning) {
  s.console.WriteAt(8, 20, "Searching.........." + std::string(31, ' '));
  const int64_t returnPosition = s.currentPosition;
  const QuestionRecord shown = s.currentRecord;
  if (fromBeginning) {
    Must(s.file.Seek(0), "positioning the question file");
    s.currentPosition = -1;
  }
  UpCaseInPlace(text);
  if (!ReadForwardToHit(s, text)) {
    ReturnAfterNotFound(s, returnPosition, shown);
    return PassEnd::kNotFound;
  }
  ReadRecordAt(s, s.currentPosition);
  return PassEnd::kHit;
}

}  // namespace

void SearchQuestions(EditorState& s) {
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
}

}  // namespace qz

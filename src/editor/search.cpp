#include "editor/search.h"

#include "editor/screens.h"
#include "platform/program_end.h"

namespace qz {

namespace {

enum class PassEnd { kHit, kNotFound };

void UpCaseInPlace(SearchText& text) {
  for (size_t i = 0; i < text.Length(); ++i) text.chars[i] = UpCase(text.chars[i]);
}

// Reads on from just after the current record until one contains `text` (true, with that
// record current) or the file ends (false).
bool ReadForwardToHit(EditorState& s, const SearchText& text) {
  const TextMatcher needle(text);
  int64_t read = 0;
  return s.browser.NextMatching(
      [&s, &needle, &read](const uint8_t* record) {
        CheckStopEvery(s.console, ++read);
        return needle.FoundInRecord(record);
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
  con.WriteAt(8, kMessageRow, std::string(66, ' '));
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
  con.WriteAt(8, kMessageRow, std::string(66, ' '));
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
  con.WriteAt(8, kMessageRow, "Enter case insensitive text to search for: (35 characters or less)");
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

#include <string>
#include <string_view>

#include "common/number_conversion.h"
#include "common/run_stop.h"
#include "editor/commands.h"
#include "editor/recovery.h"
#include "editor/screens.h"

namespace qz {

namespace {

void PreviousRecord(EditorState& s) {
  if (s.browser.Position() <= 0) return;
  s.browser.Show(s.browser.Position() - 1);
}

void GotoRecord(EditorState& s) {
  // With no records no entry could pass the range check, so there is nothing to ask.
  if (s.questionTotal == 0) return;
  Console& con = s.console;
  NumberResult entry;
  bool first = true;
  while (first || entry.error != 0 || entry.value < 1 || entry.value > s.questionTotal) {
    // The wipe is written in whatever attribute is in force: 63 first, 62 on a repeat.
    con.WriteAt(39, 18, std::string(26, ' '));
    con.SetAttr(kAttrPromptRed);
    con.WriteAt(8, 18, "Goto....Enter Question Number : ");
    con.SetAttr(kAttrPrompt);
    con.GotoXY(40, 18);
    entry = ParseNumber(con.ReadLine(4));
    first = false;
  }
  s.browser.Show(entry.value - 1);
  con.SetAttr(kAttrPrompt);
  con.WriteAt(8, 18, std::string(43, ' '));
}

void DeleteRecord(EditorState& s) {
  s.recordChanged = true;
  s.browser.Current().category = kDeletedMark;
  s.console.SetAttr(kAttrDeleted);
  s.console.WriteAt(25, 4, "[DELETED]");
}

constexpr int kRefusalRow = 18;
constexpr std::string_view kRefusal = "Browsing read-only: no question can be changed.";
constexpr int kRefusalColumn = 3 + (76 - int(kRefusal.size())) / 2;  // centred in the frame

bool ChangesQuestions(uint8_t command) {
  return command == 'E' || command == 'D' || command == 'M' || command == 'C';
}

// The message stays until the operator's next command, which wipes it first.
void ShowRefusal(EditorState& s) {
  s.console.SetAttr(kAttrPromptRed);
  s.console.WriteAt(kRefusalColumn, kRefusalRow, kRefusal);
  s.refusalShown = true;
}

void WipeRefusal(EditorState& s) {
  if (!s.refusalShown) return;
  s.console.SetAttr(kAttrField);
  s.console.WriteAt(kRefusalColumn, kRefusalRow, std::string(kRefusal.size(), ' '));
  s.refusalShown = false;
}

void RunCommand(EditorState& s) {
  WipeRefusal(s);
  if (s.readOnly && ChangesQuestions(s.commandKey)) {
    ShowRefusal(s);
    return;
  }
  switch (s.commandKey) {
    case 'N':
      s.browser.Next();
      break;
    case 'B':
      PreviousRecord(s);
      break;
    case 'R':
      ShowReport(s);
      break;
    case 'C':
      MoveCategory(s);
      break;
    case 'M':
      MoveQuestion(s);
      break;
    case 'G':
      GotoRecord(s);
      break;
    case 'D':
      DeleteRecord(s);
      break;
    case 'E':
      // An empty file has no question to edit, and a save would drop what was typed.
      if (s.questionTotal > 0) EditFields(s);
      break;
    case 'S':
      SearchQuestions(s);
      break;
    default:
      break;
  }
}

}  // namespace

void RunBrowsingLoop(EditorState& s) {
  s.commandKey = 'N';
  s.browser.Start();
  s.recordChanged = false;
  s.running = true;
  while (s.running) {
    RunCommand(s);
    if (s.recordChanged) {
      s.browser.Store();
      JournalStoredChange(s);
      s.recordChanged = false;
    }
    DrawRecord(s);
    DrawCommandBar(s);
    s.commandKey = UpCase(s.console.ReadKey());
    if (s.commandKey == 'Q' || s.commandKey == kKeyEsc) s.running = false;
  }
}

}  // namespace qz

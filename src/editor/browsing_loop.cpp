#include "editor/browsing_loop.h"

#include <string>
#include <string_view>

#include "editor/category_moves.h"
#include "editor/field_editor.h"
#include "editor/recovery.h"
#include "editor/report.h"
#include "editor/screens.h"
#include "editor/search.h"
#include "platform/number_conversion.h"
#include "platform/program_end.h"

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
    con.WriteAt(39, kMessageRow, std::string(26, ' '));
    con.SetAttr(kAttrPromptRed);
    con.WriteAt(8, kMessageRow, "Goto....Enter Question Number : ");
    con.SetAttr(kAttrPrompt);
    con.GotoXY(40, kMessageRow);
    entry = ParseNumber(con.ReadLine(4));
    first = false;
  }
  s.browser.Show(entry.value - 1);
  con.SetAttr(kAttrPrompt);
  con.WriteAt(8, kMessageRow, std::string(43, ' '));
}

AfterCommand DeleteRecord(EditorState& s) {
  s.browser.Current().category = kDeletedMark;
  s.console.SetAttr(kAttrDeleted);
  s.console.WriteAt(25, 4, "[DELETED]");
  return AfterCommand::kChanged;
}

constexpr std::string_view kRefusal = "Browsing read-only: no question can be changed.";
constexpr int kRefusalColumn = 3 + (76 - int(kRefusal.size())) / 2;  // centred in the frame

bool ChangesQuestions(uint8_t command) {
  return command == 'E' || command == 'D' || command == 'M' || command == 'C';
}

// The message stays until the operator's next command, which wipes it first.
void ShowRefusal(EditorState& s) {
  s.console.SetAttr(kAttrPromptRed);
  s.console.WriteAt(kRefusalColumn, kMessageRow, kRefusal);
  s.refusalShown = true;
}

void WipeRefusal(EditorState& s) {
  if (!s.refusalShown) return;
  s.console.SetAttr(kAttrField);
  s.console.WriteAt(kRefusalColumn, kMessageRow, std::string(kRefusal.size(), ' '));
  s.refusalShown = false;
}

AfterCommand RunCommand(EditorState& s, uint8_t command) {
  if (command == 'Q' || command == kKeyEsc) return AfterCommand::kQuit;
  WipeRefusal(s);
  if (s.readOnly && ChangesQuestions(command)) {
    ShowRefusal(s);
    return AfterCommand::kNothing;
  }
  switch (command) {
    case 'N':
      s.browser.Next();
      return AfterCommand::kNothing;
    case 'B':
      PreviousRecord(s);
      return AfterCommand::kNothing;
    case 'R':
      return ShowReport(s);
    case 'C':
      return MoveCategory(s);
    case 'M':
      return MoveQuestion(s);
    case 'G':
      GotoRecord(s);
      return AfterCommand::kNothing;
    case 'D':
      return DeleteRecord(s);
    case 'E':
      // An empty file has no question to edit, and a save would drop what was typed.
      return s.questionTotal > 0 ? EditFields(s) : AfterCommand::kNothing;
    case 'S':
      return SearchQuestions(s);
    default:
      return AfterCommand::kNothing;
  }
}

}  // namespace

void RunBrowsingLoop(EditorState& s) {
  s.browser.Start();
  // The first record is shown as if N had been pressed.
  uint8_t command = 'N';
  for (;;) {
    const AfterCommand after = RunCommand(s, command);
    if (after == AfterCommand::kQuit) return;
    if (after == AfterCommand::kChanged) {
      s.browser.Store();
      ReportJournalFailure(s);
    }
    DrawRecord(s);
    DrawCommandBar(s);
    ReportJournalFlush(s);
    command = UpCase(s.console.ReadKey());
  }
}

}  // namespace qz

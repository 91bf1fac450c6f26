#include "editor/field_editor.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "door/recovery_journal.h"
#include "editor/recovery.h"
#include "editor/screens.h"
#include "editor/search.h"
#include "platform/program_end.h"

namespace qz {

namespace {

constexpr int kFirstColumn = 3;
constexpr int kLineLength = int(kQuestionTextCapacity);
constexpr int kLastIndex = kLineLength - 1;
constexpr int kRowQuestion1 = 10;
constexpr int kRowQuestion2 = 11;
constexpr int kRowAnswer = 14;

// Terminals send 127 for the Backspace key.
constexpr uint8_t kKeyRubout = 127;

bool IsControlCode(uint8_t key) {
  return key < 32 || key == 127;
}

struct FieldEditor {
  explicit FieldEditor(EditorState& state) : s(state) {}

  EditorState& s;
  int row = kRowQuestion1;
  int index = 0;
  bool insertMode = true;
  bool changed = false;  // set by any key that changed a text, even one taken back later
  std::string text;      // the line on `row`, as edited

  QuestionText& Field() {
    QuestionRecord& r = s.browser.Current();
    return row == kRowQuestion1 ? r.question1 : row == kRowQuestion2 ? r.question2 : r.answer;
  }
  void Load() { text = std::string(Field().Text()); }
  // Every change reaches the record at once, so switching lines never loses an edit.
  void Store() { Field().Set(text); }

  void PlaceCursor() { s.console.GotoXY(index + kFirstColumn, row); }

  // Shown, never obeyed: a line may hold control bytes from a file.
  void ShowLine() {
    s.console.GotoXY(kFirstColumn, row);
    s.console.WriteGlyphs(text);
  }

  void RedrawLine() {
    s.console.WriteAt(kFirstColumn, row, std::string(kLineLength, ' '));
    ShowLine();
  }

  void ShowMode(const char* indicator) { s.console.WriteAt(30, 20, indicator); }

  void ToggleMode() {
    ShowMode(insertMode ? "Edit Mode: OVERWRITE" : "Edit Mode: INSERT    ");
    insertMode = !insertMode;
  }

  void DeleteAtCursor() {
    changed = true;
    if (index < int(text.size())) text.erase(size_t(index), 1);
    RedrawLine();
    Store();
  }

  // Past the end of the text the cursor only moves back through the blanks.
  void DeleteLeftOfCursor() {
    if (index == 0) return;
    --index;
    if (index >= int(text.size())) return;
    changed = true;
    text.erase(size_t(index), 1);
    RedrawLine();
    Store();
  }

  void ChangeRow(int newRow) {
    if (newRow == row) return;
    row = newRow;
    Load();
  }

  int RowAbove() const { return row == kRowAnswer ? kRowQuestion2 : kRowQuestion1; }
  int RowBelow() const { return row == kRowQuestion1 ? kRowQuestion2 : kRowAnswer; }

  // Returns false for an extended key that does nothing.
  bool ExtendedKeyPressed(uint8_t scan) {
    switch (scan) {
      case kScanInsert:
        ToggleMode();
        return true;
      case kScanDelete:
        DeleteAtCursor();
        return true;
      case kScanRight:
        index = std::min(index + 1, kLastIndex);
        return true;
      case kScanLeft:
        index = std::max(index - 1, 0);
        return true;
      case kScanHome:
        index = 0;
        return true;
      case kScanEnd:
        index = int(text.size());
        return true;
      case kScanUp:
      case kScanPgUp:
        ChangeRow(RowAbove());
        return true;
      case kScanDown:
      case kScanPgDn:
        ChangeRow(RowBelow());
        return true;
      default:
        return false;
    }
  }

  void InsertCharacter(uint8_t ch) {
    size_t at = std::min(size_t(index), text.size());
    text.insert(at, 1, char(ch));
    if (text.size() > size_t(kLineLength)) text.resize(kLineLength);
    ShowLine();
  }

  // Past the end of the text the line grows, blanks filling the gap, so that what the
  // operator sees typed is what is stored; the 77th position does not exist.
  void OverwriteCharacter(uint8_t ch) {
    if (index >= kLineLength) return;
    if (index >= int(text.size())) text.resize(size_t(index) + 1, ' ');
    text[size_t(index)] = char(ch);
    PlaceCursor();
    s.console.WriteChar(ch);
  }

  void TypeCharacter(uint8_t ch) {
    if (row == kRowAnswer) ch = AnswerCapital(ch);
    changed = true;
    if (insertMode) {
      InsertCharacter(ch);
    } else {
      OverwriteCharacter(ch);
    }
    if (index < kLastIndex) ++index;
    Store();
  }
};

// What the field editor holds, stored as the browsing loop stores a changed record: in the
// EditCache and the recovery journal.
void KeepTyped(EditorState& s) {
  s.browser.Store();
  ReportJournalFailure(s);
}

// The key loop. While keys change the text, it is also kept every flush interval, so that
// even a kill, which nothing can catch, loses no more than the typing of the last one.
void EditUntilEnterOrEsc(EditorState& s, FieldEditor& editor, const QuestionRecord& before) {
  using Clock = std::chrono::steady_clock;
  Console& con = s.console;
  Clock::time_point kept = Clock::now();
  for (;;) {
    uint8_t key = con.ReadKey();
    if (key == kKeyEnter) return;
    if (key == kKeyEsc) {
      s.browser.Current() = before;
      return;
    }
    if (key == 0) {
      if (!editor.ExtendedKeyPressed(con.ReadKey())) continue;
    } else if (key == kKeyBackspace || key == kKeyRubout) {
      editor.DeleteLeftOfCursor();
    } else if (IsControlCode(key)) {
      continue;  // a text holds what players can type back, never a control code
    } else {
      editor.TypeCharacter(key);
    }
    editor.PlaceCursor();
    if (editor.changed && Clock::now() - kept >= kRecoveryFlushInterval) {
      KeepTyped(s);
      kept = Clock::now();
    }
  }
}

}  // namespace

AfterCommand EditFields(EditorState& s) {
  // ESC brings back the question as it was shown when editing began, pending edits included.
  const QuestionRecord before = s.browser.Current();
  Console& con = s.console;
  DrawHighlightedLines(s);
  FieldEditor editor(s);
  editor.Load();
  con.WriteAt(21, kMessageRow, "Press ENTER to save changes, ESC to Abort");
  editor.ShowMode("Edit Mode: INSERT     ");
  editor.PlaceCursor();
  try {
    EditUntilEnterOrEsc(s, editor, before);
  } catch (const ProgramStop&) {
    // A stop signal or a dropped connection while a line is being typed: what was typed is
    // kept as ENTER would keep it, so the next start offers it back.
    if (editor.changed) KeepTyped(s);
    throw;
  }
  con.SetAttr(kAttrField);
  con.WriteAt(30, 20, std::string(32, ' '));
  con.WriteAt(21, kMessageRow, std::string(41, ' '));
  // After ESC the version restored is stored again, harmlessly.
  return editor.changed ? AfterCommand::kChanged : AfterCommand::kNothing;
}

}  // namespace qz

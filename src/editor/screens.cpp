/*
 * Paints the editor's screen pieces onto the console at fixed coordinates. Backdrop, frame and
 * labels go down in that order, because each is painted over the one before; record values then
 * fill the gaps beside the labels. Drawing the category picker also sets a flag in the editor
 * state, which later decides how ReportedCategoryName answers. Labels and values agree only
 * through their column numbers, so they have to be moved together.
 */
#include "editor/screens.h"

#include <string>

namespace qz {

namespace {

constexpr uint8_t kDoubleTopLeft = 201;
constexpr uint8_t kDoubleTopRight = 187;
constexpr uint8_t kDoubleBottomLeft = 200;
constexpr uint8_t kDoubleBottomRight = 188;
constexpr uint8_t kDoubleHorizontal = 205;
constexpr uint8_t kDoubleVertical = 186;

// A double-lined box whose inside is blank, from (left,top) with `inner` columns between the
// sides and rows top+1..bottom-1 inside.
void DrawBox(Console& con, int left, int top, int bottom, int inner) {
  // `inner` leaves out the two sides: left 2 with inner 76 puts the right side in column 79.
  std::string horizontal(inner, char(kDoubleHorizontal));
  con.GotoXY(left, top);
  con.WriteChar(kDoubleTopLeft);
  con.Write(horizontal);
  con.WriteChar(kDoubleTopRight);
  for (int row = top + 1; row < bottom; ++row) {
    con.GotoXY(left, row);
    con.WriteChar(kDoubleVertical);
    con.WriteSpaces(inner);
    con.WriteChar(kDoubleVertical);
  }
  con.GotoXY(left, bottom);
  con.WriteChar(kDoubleBottomLeft);
  con.Write(horizontal);
  con.WriteChar(kDoubleBottomRight);
}

void BlankThenWrite(Console& con, int column, int row, int width, std::string_view text) {
  // Blanking first removes the tail of a longer earlier value. `width` limits only the blanking;
  // the text is not cut to it.
  con.GotoXY(column, row);
  con.WriteSpaces(width);
  con.GotoXY(column, row);
  con.Write(text);
}

// A question's texts come from files that callers upload: their bytes are shown, never
// obeyed, so a line feed or carriage return in them cannot move the cursor.
void BlankThenShowText(Console& con, int column, int row, int width, std::string_view text) {
  con.GotoXY(column, row);
  con.WriteSpaces(width);
  con.GotoXY(column, row);
  con.WriteGlyphs(text);
}

// The view points into `name`, which must outlive it.
std::string_view PickerName(const std::string& name) {
  return std::string_view(name).substr(0, kPickerNameLength);
}

}  // namespace

void DrawBackdrop(EditorState& s) {
  Console& con = s.console;
  con.SetAttr(kAttrBackdrop);
  con.Clear();
  // 1,918 characters: rows 1-23 and row 24 up to column 78, so nothing reaches (80,25).
  for (int i = 0; i < 100; ++i) con.Write("Quizzarillovanta * ");
  con.Write("Quizzarillovanta *");
}

void DrawMainFrame(EditorState& s) {
  s.console.SetAttr(kAttrField);
  DrawBox(s.console, 2, 3, 21, 76);
}

void DrawFieldLabels(EditorState& s) {
  Console& con = s.console;
  con.SetAttr(kAttrLabel);
  // DrawRecord relies on this spacing: starting from column 9, the first label ends at 24 and the
  // second value belongs at 57.
  con.WriteAt(9, 4, "Category Number:               Question Number: ");
  con.WriteAt(4, 5, "Category: ");
  con.WriteAt(4, 7, "Uploaded by:                             Real Name: ");
  con.WriteAt(5, 9, "Question:");
  con.WriteAt(4, 13, "Answer:");
}

void DrawRecord(EditorState& s) {
  Console& con = s.console;
  const QuestionRecord& r = s.browser.Current();
  con.SetAttr(kAttrField);
  con.GotoXY(25, 4);
  // Nine columns is the length of "[DELETED]", so a number drawn after a deleted record leaves
  // none of it behind.
  con.WriteSpaces(9);
  con.GotoXY(25, 4);
  if (IsDeleted(r)) {
    con.SetAttr(kAttrDeleted);
    con.Write("[DELETED]");
    con.SetAttr(kAttrField);
  } else {
    con.WriteInt(r.category);
  }
  // The category is checked before it indexes the names; an invalid one leaves this line blank.
  BlankThenWrite(con, 14, 5, 64, IsValidCategory(r.category) ? s.categoryNames[r.category] : "");
  BlankThenWrite(con, 57, 4, 22,
                 std::to_string(r.number) + " of " + std::to_string(s.questionTotal));
  BlankThenShowText(con, 16, 7, 26, r.uploadedBy.Text());
  BlankThenShowText(con, 55, 7, 23, r.realName.Text());
  BlankThenShowText(con, 3, 10, 76, r.question1.Text());
  BlankThenShowText(con, 3, 11, 76, r.question2.Text());
  BlankThenShowText(con, 3, 14, 76, r.answer.Text());
}

void DrawHighlightedLines(EditorState& s) {
  Console& con = s.console;
  const QuestionRecord& r = s.browser.Current();
  con.SetAttr(kAttrHighlight);
  // Same positions and widths as in DrawRecord, so the texts change colour in place.
  BlankThenShowText(con, 3, 10, 76, r.question1.Text());
  BlankThenShowText(con, 3, 11, 76, r.question2.Text());
  BlankThenShowText(con, 3, 14, 76, r.answer.Text());
}

std::string_view ReportedCategoryName(const EditorState& s, int category) {
  const std::string& name = s.categoryNames[size_t(category)];
  return s.pickerDrawn ? PickerName(name) : std::string_view(name);
}

void DrawCategoryPicker(EditorState& s) {
  Console& con = s.console;
  s.pickerDrawn = true;
  con.SetAttr(kAttrPicker);
  // The inside spans columns 9 to 70 and rows 10 to 17. Names of 28 characters just fit: entry 1
  // ends at column 38, right before the second column's leftmost 39, and entry 10 has its name in
  // 42 to 69.
  DrawBox(con, 8, 9, 18, 62);
  int column = 9;
  int row = 10;
  for (int i = 1; i <= kCategoryCount; ++i) {
    con.GotoXY(column, row);
    con.WriteInt(i);
    con.Write(".");
    con.Write(PickerName(s.categoryNames[i]));
    // Two columns of eight; the second is shifted one to the left from entry 10 on so that
    // the dots after 9 and after 10 line up.
    if (++row == 18) {
      row = 10;
      column = 40;
    }
    if (row == 11 && column == 40) column = 39;
  }
}

void DrawSaveBox(EditorState& s) {
  Console& con = s.console;
  con.SetAttr(kAttrLabel);
  // Rows 13 and 14 stay blank for the progress and result lines written during the save.
  DrawBox(con, 23, 6, 15, 32);
  con.SetAttr(kAttrPrompt);
  con.WriteAt(28, 8, "About to Save Changes to");
  con.WriteAt(34, 9, s.dataFileName);
  con.WriteAt(27, 11, "<S>ave <A>bort or <M>erge?");
  con.WriteAt(28, 12, "Press <S>, <A> or <M>");
}

void DrawCommandBar(EditorState& s) {
  Console& con = s.console;
  con.SetAttr(kAttrCommandBar);
  con.WriteAt(3, 24,
              "<Q>uit <N>ext <B>ack <D>el <E>dit <G>oto <M>ove <C>at Move <S>earch <R>eport");
  con.NewLine();
  con.SetAttr(kAttrField);
}

void DrawEditorScreen(EditorState& s) {
  // This clears the whole screen, so callers must draw the record and command bar again
  // afterwards.
  DrawBackdrop(s);
  DrawMainFrame(s);
  DrawFieldLabels(s);
}

}  // namespace qz

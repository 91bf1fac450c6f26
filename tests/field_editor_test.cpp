/*
 * Runs the field editor without a terminal: scripted keys go in, and the resulting record, changed
 * flag and screens come out to be compared. Each test calls Edit, which builds a fresh backend,
 * console and editor state, so nothing carries over between runs. Screens are captured before
 * every key and once more after the editor returns, which lets a test look at the prompts while
 * they are up and at what remains once they are gone.
 */
#include <gtest/gtest.h>

#include "editor/commands.h"
#include "test_support.h"

namespace qz {
namespace {

using testing::MakeQuestion;
using testing::Script;

struct EditResult {
  QuestionRecord record;
  bool changed = false;
  // Entry i shows the effect of the first i keys: the front is the untouched editing screen, and
  // the back is the screen before the closing Enter or ESC.
  std::vector<ScreenModel> reads;  // the screen at every wait for a key
  ScreenModel final;
};

// `changedBefore` presets the flag, as if an earlier edit had already marked the record.
EditResult Edit(const QuestionRecord& start, const std::string& keys, bool changedBefore = false) {
  ScriptedBackend backend;
  Console con(backend);
  EditorState s(con);
  s.currentRecord = start;
  s.recordChanged = changedBefore;
  EditResult result;
  // The hook must be in place before EditFields runs. It stores copies, so later drawing cannot
  // alter a screen already captured.
  backend.onKeyRead = [&](const ScreenModel& screen) { result.reads.push_back(screen); };
  Script(backend, keys);
  EditFields(s);
  // A leftover key means the editor returned too early. EXPECT is used because gtest's ASSERT
  // macros cannot be used in a function that returns a value.
  EXPECT_EQ(backend.Pending(), 0u) << "every key is used: " << keys;
  result.record = s.currentRecord;
  result.changed = s.recordChanged;
  result.final = con.Screen();
  return result;
}

const std::string kFull(76, 'f');
// The letters cycle instead of repeating one character, so a dropped or shifted character shows up
// in a comparison. The last one, at index 75, is 'X'.
std::string Full76() {
  std::string text;
  for (int i = 0; i < 76; ++i) text += char('A' + i % 26);
  return text;
}

// The expected column is 3 plus the index in the line, so index 0 is column 3 and the position
// after 76 characters is column 79. The three fields sit on rows 10, 11 and 14.
struct LineCase {
  const char* name;
  QuestionRecord start;
  const char* keys;
  std::string question1, question2, answer;
  bool changed;
  int col, row;  // cursor at the last key read (the Enter or ESC)
};

TEST(FieldEditor, TypingAndMovingTable) {
  const std::string full = Full76();
  const LineCase cases[] = {
      {"answer is upper-cased", MakeQuestion(1, 1, "q1", "q2", ""), "<Down><Down>abc<Enter>", "q1",
       "q2", "ABC", true, 6, 14},
      {"insert at 0 on a full line drops the last character", MakeQuestion(1, 1, full), "x<Enter>",
       "x" + full.substr(0, 75), "", "", true, 4, 10},
      {"insert past the end appends away from the cursor", MakeQuestion(1, 1, ""),
       "<Right><Right><Right>a<Enter>", "a", "", "", true, 7, 10},
      {"delete past the end changes nothing but counts as a change", MakeQuestion(1, 1, "ab"),
       "<End><Right><Del><Enter>", "ab", "", "", true, 6, 10},
      {"delete removes the character at the cursor", MakeQuestion(1, 1, "abc"),
       "<Right><Del><Enter>", "ac", "", "", true, 4, 10},
      {"rows skip 12 and 13 and stop at the ends", MakeQuestion(1, 1, "a", "b", "C"),
       "<Up><Down><Down><Down><Up>x<Enter>", "a", "xb", "C", true, 4, 11},
      {"cursor keeps its column on a shorter line", MakeQuestion(1, 1, full, "0123456789"),
       "<End><Left><Left><Left><Left><Left><Left><Left><Left><Left><Left><Left><Left><Left>"
       "<Left><Left><Left><Left><Left><Left><Left><Left><Left><Left><Left><Left><Left><Left>"
       "<Left><Left><Left><Left><Left><Left><Left><Left><Left><Down><Enter>",
       full, "0123456789", "", false, 43, 11},
      {"backspace is a typed character", MakeQuestion(1, 1, "ab"), "<Right><Bs><Enter>",
       std::string("a\bb"), "", "", true, 5, 10},
      {"overwrite keeps replacing position 76", MakeQuestion(1, 1, full),
       "<Ins><End><Left>ab<Enter>", full.substr(0, 75) + "b", "", "", true, 78, 10},
      {"overwrite past the end fills the gap with blanks", MakeQuestion(1, 1, "ab"),
       "<Ins><Right><Right><Right><Right>z<Enter>", "ab  z", "", "", true, 8, 10},
      {"overwrite at index 76 is refused", MakeQuestion(1, 1, full), "<End><Ins>q<Enter>", full, "",
       "", true, 79, 10},
      {"typed text survives a change of row", MakeQuestion(1, 1, "abc", "xyz"),
       "<End>d<Down><Up>e<Enter>", "abcde", "xyz", "", true, 8, 10},
      {"home, end and left stay in the line", MakeQuestion(1, 1, "abc"),
       "<Left><Home>1<End>2<Enter>", "1abc2", "", "", true, 8, 10},
      {"movement alone is no change", MakeQuestion(1, 1, "abc", "d", "E"),
       "<Right><Down><Down><Ins><Up><F1><Enter>", "abc", "d", "E", false, 4, 11},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditResult r = Edit(c.start, c.keys);
    EXPECT_EQ(r.record.question1.Text(), c.question1);
    EXPECT_EQ(r.record.question2.Text(), c.question2);
    EXPECT_EQ(r.record.answer.Text(), c.answer);
    EXPECT_EQ(r.changed, c.changed);
    // Guards back(), which is undefined on an empty vector. Unlike the EXPECTs above, a failure
    // here leaves the whole test and skips the remaining cases.
    ASSERT_FALSE(r.reads.empty());
    EXPECT_EQ(r.reads.back().col, c.col);
    EXPECT_EQ(r.reads.back().row, c.row);
  }
}

TEST(FieldEditor, ScreenWhileEditingAndAfter) {
  EditResult r = Edit(MakeQuestion(1, 1, "one", "two", "THREE"), "x<Enter>");
  const ScreenModel& editing = r.reads.front();
  for (int row : {10, 11, 14}) EXPECT_EQ(editing.At(3, row).attr, 14) << row;
  // Column 78 is index 75, so the answer row is coloured across the full 76 cells even though the
  // text is only five long.
  EXPECT_EQ(editing.At(78, 14).attr, 14);
  EXPECT_EQ(editing.Text(21, 18, 41), "Press ENTER to save changes, ESC to Abort");
  EXPECT_EQ(editing.Text(30, 20, 22), "Edit Mode: INSERT     ");
  EXPECT_EQ(editing.col, 3);
  EXPECT_EQ(editing.row, 10);
  EXPECT_EQ(r.reads.back().Text(3, 10, 4), "xone") << "the line is written again";
  EXPECT_EQ(r.final.Text(21, 18, 41), std::string(41, ' '));
  // 32 cells are checked, more than the 22 of the indicator, so the blank area must reach past its
  // end.
  EXPECT_EQ(r.final.Text(30, 20, 32), std::string(32, ' '));
  // Blanks alone would not prove the prompt is gone, as its colour could remain; the attribute is
  // checked too.
  EXPECT_EQ(r.final.At(21, 18).attr, 63);
  EXPECT_EQ(r.final.attr, 63);
}

TEST(FieldEditor, InsertKeyTogglesTheIndicator) {
  EditResult r = Edit(MakeQuestion(1, 1, "ab"), "<Ins><Ins>z<Enter>");
  // Four keys give four reads, so reads[1] follows the first Ins and reads[2] the second. The
  // trailing blanks in the expected text matter: INSERT is shorter than OVERWRITE and must cover
  // all of it.
  ASSERT_EQ(r.reads.size(), 4u);
  EXPECT_EQ(r.reads[1].Text(30, 20, 22), "Edit Mode: OVERWRITE  ");
  EXPECT_EQ(r.reads[2].Text(30, 20, 22), "Edit Mode: INSERT     ");
  EXPECT_EQ(r.record.question1.Text(), "zab") << "insert mode again";
}

TEST(FieldEditor, EscBringsBackTheVersionShownWhenEditingBegan) {
  // The record starts as a pending version (it differs from anything in a file).
  QuestionRecord pending = MakeQuestion(4, 2, "pending text", "", "PENDING");
  EditResult untouched = Edit(pending, "<Esc>");
  EXPECT_EQ(untouched.record, pending);
  EXPECT_FALSE(untouched.changed);

  // The keys touch two rows, so restoring only the row under the cursor would leave "abc" in the
  // first line.
  EditResult typed = Edit(pending, "abc<Down><Del><Esc>");
  EXPECT_EQ(typed.record, pending);
  EXPECT_TRUE(typed.changed) << "the restored version is stored again, harmlessly";

  EditResult earlierChange = Edit(pending, "<Esc>", true);
  EXPECT_TRUE(earlierChange.changed) << "ESC never clears the flag";
}

TEST(FieldEditor, DeletedQuestionStaysDeleted) {
  // The deletion mark is held in the category, so editing the text must leave that field alone.
  EditResult r = Edit(MakeQuestion(2, kDeletedMark, "gone"), "x<Enter>");
  EXPECT_EQ(r.record.question1.Text(), "xgone");
  EXPECT_EQ(r.record.category, kDeletedMark);
}

TEST(FieldEditor, LengthByteBeyondCapacityIsEditedAsAFullLine) {
  QuestionRecord start = MakeQuestion(1, 1, Full76());
  start.question1.length = 200;
  // End must stop at index 76, not 200: Left then gives 75, Del removes the final 'X', and the
  // typed x takes its place, making the length 76 again.
  EditResult r = Edit(start, "<End><Left><Del>x<Enter>");
  EXPECT_EQ(r.record.question1.length, 76);
  EXPECT_EQ(r.record.question1.Text(), Full76().substr(0, 75) + "x");
}

}  // namespace
}  // namespace qz

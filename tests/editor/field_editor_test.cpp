/*
 * Runs the question editor on a scripted console and checks the stored record, the reported
 * change, and the screen at each wait for a key. A helper puts a record into the browser, queues
 * the keys, runs the edit to its end and hands back all three, so a test needs only a start record
 * and a key string. Tables cover typing, movement and control keys; single tests cover colours,
 * the mode indicator, ESC and odd records. Each key string has to end the edit with Enter or ESC.
 * Text starts in screen column 3, so a cursor at index n is expected in column 3 + n.
 */
#include "editor/field_editor.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace qz {
namespace {

using testing::MakeQuestion;
using testing::Script;

// `reads` holds one full copy of the screen per key, taken before that key acts: reads.front() is
// the untouched edit screen, and reads.back() shows the effect of all keys but the last.
struct EditResult {
  QuestionRecord record;
  bool changed = false;
  std::vector<ScreenModel> reads;  // the screen at every wait for a key
  ScreenModel final;
};

EditResult Edit(const QuestionRecord& start, const std::string& keys) {
  ScriptedBackend backend;
  Console con(backend);
  EditorState s(con);
  s.browser.Current() = start;
  EditResult result;
  // The hook has to be in place before EditFields runs, or the first screens would be missed.
  backend.onKeyRead = [&](const ScreenModel& screen) { result.reads.push_back(screen); };
  Script(backend, keys);
  const AfterCommand after = EditFields(s);
  // Keys left over mean that the edit ended earlier than the script intended, which would make the
  // other results misleading.
  EXPECT_EQ(backend.Pending(), 0u) << "every key is used: " << keys;
  result.record = s.browser.Current();
  result.changed = after == AfterCommand::kChanged;
  result.final = con.Screen();
  return result;
}

const std::string kFull(76, 'f');
// Exactly as long as a line can be. The letters run through the alphabet, so neighbours differ and
// a lost or shifted character shows up; the last one, index 75, is X.
std::string Full76() {
  std::string text;
  for (int i = 0; i < 76; ++i) text += char('A' + i % 26);
  return text;
}

// `changed` is what the editor reports, not whether the text differs: a Delete past the end or a
// refused overwrite leaves the line as it was and still counts.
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
  // Columns follow from the index. Three Rights on an empty line reach index 3; the typed letter
  // lands at index 0, but the cursor steps on to 4, column 7. End on a full line goes to index 76,
  // column 79, and 36 Lefts bring it to index 40, column 43, which Down keeps although the next
  // line has ten characters. Overwriting index 75 leaves the cursor there, so of "ab" only the b
  // remains.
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
    // back() on an empty vector is undefined, so the test stops here if no key was ever read.
    ASSERT_FALSE(r.reads.empty());
    EXPECT_EQ(r.reads.back().col, c.col);
    EXPECT_EQ(r.reads.back().row, c.row);
  }
}

// Backspace and the other control keys, each case run in insert mode and again after
// <Ins> in overwrite mode; `overwrite` is the line that mode gives where it differs.
struct ControlKeyCase {
  const char* name;
  QuestionRecord start;
  const char* keys;
  int row;  // the line that ends up edited
  std::string text;
  bool changed;
  int col;  // cursor at the Enter
  const char* overwrite = nullptr;
};

TEST(FieldEditor, BackspaceAndControlKeysInBothModes) {
  const std::string full = Full76();
  // Past the end, Backspace only steps left until a character stands before the cursor. With "ab"
  // and the cursor at index 4, two of them stop at index 2 and delete nothing; from index 3 the
  // second one removes the b. Code 10 must neither be typed nor end the edit as Enter does, since
  // a b still follows it.
  const ControlKeyCase cases[] = {
      {"typed and taken back", MakeQuestion(1, 1, ""), "XY<Bs><Bs>Z<Enter>", 10, "Z", true, 4},
      {"the character left of the cursor goes", MakeQuestion(1, 1, "abcd"),
       "<Right><Right><Bs><Enter>", 10, "acd", true, 4},
      {"127 as terminals send it", MakeQuestion(1, 1, "abcd"), "<End><127><127><Enter>", 10, "ab",
       true, 5},
      {"at the start of a line nothing happens", MakeQuestion(1, 1, "abc"), "<Bs><127><Enter>", 10,
       "abc", false, 3},
      {"past the end only the cursor moves back", MakeQuestion(1, 1, "ab"),
       "<Right><Right><Right><Right><Bs><Bs><Enter>", 10, "ab", false, 5},
      {"reaching the text from past its end", MakeQuestion(1, 1, "ab"),
       "<Right><Right><Right><Bs><Bs><Enter>", 10, "a", true, 4},
      {"end of a full line takes its last character", MakeQuestion(1, 1, full), "<End><Bs><Enter>",
       10, full.substr(0, 75), true, 78},
      {"on the answer line", MakeQuestion(1, 1, "q", "r", "ABC"), "<Down><Down><End><Bs>d<Enter>",
       14, "ABD", true, 6},
      {"on the second line, then typing", MakeQuestion(1, 1, "q", "abc"),
       "<Down><Right><Right><Bs>x<Enter>", 11, "axc", true, 5, "ax"},
      {"tab and other control codes are not typed", MakeQuestion(1, 1, ""),
       "a<Tab><1><7><10><12><26><31>b<Enter>", 10, "ab", true, 5},
      {"control codes alone change nothing", MakeQuestion(1, 1, "xyz"), "<Tab><1><10><31><Enter>",
       10, "xyz", false, 3},
      {"control bytes from a file stay and can be deleted", MakeQuestion(1, 1, "a\ab\nc\r"),
       "<Right><Right><Bs><End>!<Enter>", 10, "ab\nc\r!", true, 9},
      {"inserting after a backspace in the middle", MakeQuestion(1, 1, "abcd"),
       "<Right><Right><Bs>X<Enter>", 10, "aXcd", true, 5, "aXd"},
  };
  for (const ControlKeyCase& c : cases) {
    for (bool overwrite : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (overwrite ? " (overwrite)" : " (insert)"));
      // The leading <Ins> switches to overwrite mode before the case's own keys, so they run
      // unaltered in both modes.
      EditResult r = Edit(c.start, std::string(overwrite ? "<Ins>" : "") + c.keys);
      const QuestionRecord& rec = r.record;
      const auto& field = c.row == 10 ? rec.question1 : c.row == 11 ? rec.question2 : rec.answer;
      std::string expected = overwrite && c.overwrite ? c.overwrite : c.text;
      EXPECT_EQ(field.Text(), expected);
      EXPECT_EQ(r.changed, c.changed);
      const ScreenModel& atEnter = r.reads.back();
      EXPECT_EQ(atEnter.col, c.col);
      EXPECT_EQ(atEnter.row, c.row);
      // All 76 columns are compared, padded with blanks, so a character left on screen after a
      // deletion fails. Control bytes from a file are expected in cells of their own, not acted on
      // as line breaks.
      EXPECT_EQ(atEnter.Text(3, c.row, 76), expected + std::string(76 - expected.size(), ' '))
          << "the screen shows what is stored";
    }
  }
}

TEST(FieldEditor, ScreenWhileEditingAndAfter) {
  EditResult r = Edit(MakeQuestion(1, 1, "one", "two", "THREE"), "x<Enter>");
  const ScreenModel& editing = r.reads.front();
  for (int row : {10, 11, 14}) EXPECT_EQ(editing.At(3, row).attr, 14) << row;
  EXPECT_EQ(editing.At(78, 14).attr, 14);
  EXPECT_EQ(editing.Text(21, 18, 41), "Press ENTER to save changes, ESC to Abort");
  EXPECT_EQ(editing.Text(30, 20, 22), "Edit Mode: INSERT     ");
  EXPECT_EQ(editing.col, 3);
  EXPECT_EQ(editing.row, 10);
  EXPECT_EQ(r.reads.back().Text(3, 10, 4), "xone") << "the line is written again";
  EXPECT_EQ(r.final.Text(21, 18, 41), std::string(41, ' '));
  // This looks at 32 columns, ten more than the indicator text compared above, so remains to its
  // right are found too.
  EXPECT_EQ(r.final.Text(30, 20, 32), std::string(32, ' '));
  EXPECT_EQ(r.final.At(21, 18).attr, 63);
  EXPECT_EQ(r.final.attr, 63);
}

TEST(FieldEditor, InsertKeyTogglesTheIndicator) {
  EditResult r = Edit(MakeQuestion(1, 1, "ab"), "<Ins><Ins>z<Enter>");
  // Four keys give four screens, and reads[1] is the first one that shows the effect of the first
  // <Ins>. The indicator is padded to 22 columns, so that INSERT covers the longer OVERWRITE.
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

  // Both question lines are touched before ESC, so the whole record has to come back, not just the
  // line with the cursor.
  EditResult typed = Edit(pending, "abc<Down><Del><Esc>");
  EXPECT_EQ(typed.record, pending);
  EXPECT_TRUE(typed.changed) << "the restored version is stored again, harmlessly";
}

TEST(FieldEditor, DeletedQuestionStaysDeleted) {
  // Only the text may change: the deleted mark is kept in the category, and an edit that reset it
  // would bring the question back.
  EditResult r = Edit(MakeQuestion(2, kDeletedMark, "gone"), "x<Enter>");
  EXPECT_EQ(r.record.question1.Text(), "xgone");
  EXPECT_EQ(r.record.category, kDeletedMark);
}

TEST(FieldEditor, LengthByteBeyondCapacityIsEditedAsAFullLine) {
  QuestionRecord start = MakeQuestion(1, 1, Full76());
  // The length byte claims 200 characters where the field holds 76.
  start.question1.length = 200;
  // End has to stop at index 76, not 200. Left goes to 75, Delete takes the last character, and x
  // fills its place, so the length is stored as 76.
  EditResult r = Edit(start, "<End><Left><Del>x<Enter>");
  EXPECT_EQ(r.record.question1.length, 76);
  EXPECT_EQ(r.record.question1.Text(), Full76().substr(0, 75) + "x");
}

}  // namespace
}  // namespace qz

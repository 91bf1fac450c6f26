/*
 * Runs whole editor sessions from key scripts and checks what the browsing loop put on screen.
 * Each test writes a question file, runs a script and then reads flow.shown, which holds the
 * screens in the order they were shown, beginning with the one on entry. In the scripts 1 opens
 * the default file and 2 opens UPLOAD.DAT; q leaves browsing and a ends the session. A command
 * that changes nothing still adds an entry, so the expected lists count passes as well as moves.
 */
#include <gtest/gtest.h>

#include "support/editor_flow.h"

namespace qz {
namespace {

using testing::EditorFlow;
using testing::MakeQuestion;
using testing::NumberedQuestions;

// Question1 of each record the browsing loop showed, in order.
std::vector<std::string> ShownQuestions(const EditorFlow& flow) {
  std::vector<std::string> out;
  for (const auto& r : flow.shown) out.push_back(r.question1);
  return out;
}

// Repeats the texts that NumberedQuestions gives its records, so the two must stay in step.
std::vector<std::string> Questions(std::initializer_list<int> numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back("Question " + std::to_string(n));
  return out;
}

TEST(Browsing, NextAndBackStopAtTheEndsWithoutAMessage) {
  EditorFlow flow;
  flow.WriteQuestions(NumberedQuestions(3));
  // Entry shows 1 and b stays there; four n give 2, 3, 3, 3 and four b give 2, 1, 1, 1, ten
  // screens in all.
  ProgramOutcome outcome = flow.Run("1bnnnnbbbbqa");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(ShownQuestions(flow), Questions({1, 1, 2, 3, 3, 3, 2, 1, 1, 1}));
  EXPECT_EQ(flow.shown.back().numberOfTotal, "1 of 3");
  for (const auto& r : flow.shown) EXPECT_EQ(r.screen.Text(8, 20, 20), std::string(20, ' '));
}

TEST(Browsing, KeysAreUpperCasedAndUnknownKeysRedrawTheSameRecord) {
  EditorFlow flow;
  flow.WriteQuestions(NumberedQuestions(3));
  // N brings the first 2; x, Z, 5 and the five extended keys redraw it eight times, which makes
  // nine before n moves on to 3.
  flow.Run("1NxZ5<Up><PgUp><Left><End><F1>nQA");
  // The scan code of an extended key is delivered without a new wait, so each extended key
  // shows up here once although it makes two passes.
  EXPECT_EQ(ShownQuestions(flow), Questions({1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3}));
}

TEST(Browsing, ExtendedKeysActAsTheLetterOfTheirScanCode) {
  EditorFlow flow;
  flow.WriteQuestions(NumberedQuestions(9));
  // Home (71) is G; PgDn (81) is Q.
  ProgramOutcome outcome = flow.Run("1<Home>7<Enter><PgDn>a");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(flow.shown.back().question1, "Question 7");
}

TEST(Browsing, GotoRepeatsUntilItGetsAPositionInRange) {
  EditorFlow flow;
  flow.WriteQuestions(NumberedQuestions(9));
  std::vector<ScreenModel> prompts;
  // The capture copies the hook already installed before the assignment replaces it; without the
  // inner call that hook would no longer run and its record of the session would be lost.
  flow.keys.onKeyRead = [&, inner = flow.keys.onKeyRead](const ScreenModel& screen) {
    inner(screen);
    // The prompt starts in column 8 and is 32 characters long, so the cursor stands at 40 only
    // while an entry is still empty. That gives one snapshot for each time the question is asked.
    if (screen.row == 18 && screen.col == 40) prompts.push_back(screen);
  };
  // With 9 records, 0, -3, abc, an empty entry and 10 are refused and asked again; the sixth, 7
  // after two blanks, is taken.
  ProgramOutcome outcome = flow.Run("1g0<Enter>-3<Enter>abc<Enter><Enter>10<Enter>  7<Enter>qa");
  EXPECT_EQ(outcome.exitCode, 0);
  ASSERT_EQ(prompts.size(), 6u);
  for (const ScreenModel& p : prompts) {
    EXPECT_EQ(p.Text(8, 18, 32), "Goto....Enter Question Number : ");
    EXPECT_EQ(p.At(8, 18).attr, 52);
    EXPECT_EQ(p.attr, 62) << "the entry is read in yellow on cyan";
    EXPECT_EQ(p.Text(40, 18, 25), std::string(25, ' ')) << "the earlier entry is wiped";
  }
  EXPECT_EQ(prompts[0].At(40, 18).attr, 63) << "first wipe in the attribute then in force";
  EXPECT_EQ(prompts[1].At(40, 18).attr, 62) << "later wipes in the entry's attribute";
  const testing::ShownRecord& last = flow.shown.back();
  EXPECT_EQ(last.question1, "Question 7");
  EXPECT_EQ(last.screen.Text(8, 18, 43), std::string(43, ' ')) << "prompt removed";
  EXPECT_EQ(last.screen.At(8, 18).attr, 62);
}

TEST(Browsing, GotoTakesFourCharactersAndGoesByPositionNotNumber) {
  EditorFlow flow;
  std::vector<QuestionRecord> records = NumberedQuestions(1300);
  // Only the number changes, so the text still names the place: the record at place 1234 reads
  // "Question 1234" but has number 2000 - 1234 = 766. Going by number would land on "Question 766"
  // instead.
  for (auto& r : records) r.number = uint16_t(2000 - r.number);  // numbers do not match places
  flow.WriteQuestions(records);
  // The fifth digit is not taken, which leaves 1234, within the 1300 records.
  flow.Run("1g12345<Enter>qa");
  EXPECT_EQ(flow.shown.back().question1, "Question 1234");
  EXPECT_EQ(flow.shown.back().numberOfTotal, "766 of 1300");
}

TEST(Browsing, GotoOnAnEmptyFileAsksNothing) {
  EditorFlow flow;
  flow.WriteQuestions({});
  ProgramOutcome outcome = flow.Run("1gnbqa");
  EXPECT_EQ(outcome.exitCode, 0);
  // Entry, g, n and b make four screens. A prompt would have swallowed n and b as its entry, and
  // the count would be short.
  ASSERT_EQ(flow.shown.size(), 4u);
  for (const auto& r : flow.shown) {
    EXPECT_EQ(r.numberOfTotal, "0 of 0");
    EXPECT_EQ(r.category, "0");
    EXPECT_EQ(r.screen.Text(8, 18, 10), std::string(10, ' '));
  }
}

TEST(Browsing, DeleteMarksTheRecordAndTheCacheBringsItBack) {
  EditorFlow flow;
  flow.WriteQuestions(NumberedQuestions(3));
  // After d on record 2, the script leaves it and returns twice; each return must show the mark
  // again, not the category 2 read from the file.
  flow.Run("1ndnbnbqa");
  std::vector<std::string> categories;
  for (const auto& r : flow.shown) categories.push_back(r.category);
  EXPECT_EQ(categories,
            (std::vector<std::string>{"1", "2", "[DELETED]", "3", "[DELETED]", "3", "[DELETED]"}));
  EXPECT_EQ(flow.shown[2].categoryAttr, 143);
  EXPECT_EQ(flow.shown[2].screen.Text(14, 5, 10), std::string(10, ' ')) << "no category name";
}

TEST(Browsing, DeleteOnAnEmptyFileShowsTheEmptyRecordDeleted) {
  EditorFlow flow;
  flow.WriteQuestions({});
  flow.Run("1dnqa");
  EXPECT_EQ(flow.shown[1].category, "[DELETED]");
  // With no next record, n leaves the shown one in place together with its mark.
  EXPECT_EQ(flow.shown[2].category, "[DELETED]");
}

TEST(Browsing, RecordsSharingANumberAreDistinctQuestions) {
  EditorFlow flow;
  flow.WriteQuestions({MakeQuestion(5, 1, "first five"), MakeQuestion(5, 2, "second five")},
                      "UPLOAD.DAT");
  // Both records have number 5. Changes kept by number instead of position would show the second
  // one deleted too.
  flow.Run("2dnbnqa");
  std::vector<std::string> categories;
  for (const auto& r : flow.shown) categories.push_back(r.category);
  EXPECT_EQ(categories, (std::vector<std::string>{"1", "[DELETED]", "2", "[DELETED]", "2"}));
}

TEST(Browsing, NoChangeIsLostAfterAHundredChangedRecords) {
  EditorFlow flow;
  flow.WriteQuestions(NumberedQuestions(150));
  std::string script = "1";
  // The last n finds no further record and stays on 150.
  for (int i = 0; i < 150; ++i) script += "dn";
  // Record 101 is the first one changed after a hundred others, and 150 is the last; these two
  // jumps make the final two screens.
  script += "g101<Enter>g150<Enter>qa";
  flow.Run(script);
  // Guards the index below: size() is unsigned, so subtracting 2 from a smaller count would wrap
  // around.
  ASSERT_GE(flow.shown.size(), 2u);
  EXPECT_EQ(flow.shown[flow.shown.size() - 2].category, "[DELETED]");
  EXPECT_EQ(flow.shown.back().category, "[DELETED]");
  EXPECT_EQ(flow.shown.back().question1, "Question 150");
}

}  // namespace
}  // namespace qz

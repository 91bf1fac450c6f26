#include "editor/search.h"

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "support/command_fixture.h"

namespace qz::testing {
namespace {

// Five questions; the word "planet" occurs in different fields of records 1, 3 and 4.
std::vector<QuestionRecord> SolarQuestions() {
  return {
      MakeQuestion(1, 1, "What is the largest moon?", "", "Ganymede"),
      MakeQuestion(2, 2, "Which PLANET has rings?", "", "Saturn"),
      MakeQuestion(3, 3, "Closest star?", "", "Proxima", "planet fan", "Planet Person"),
      MakeQuestion(4, 4, "Red world?", "the fourth Planet", "Mars"),
      MakeQuestion(5, 5, "Hottest?", "", "the planet Venus"),
  };
}

struct SearchCase {
  const char* what;
  int64_t startPosition;
  const char* keys;
  int64_t endPosition;
};

TEST(Search, EndsWhereTheTextWasFoundOrWhereThePassBegan) {
  const SearchCase cases[] = {
      {"this record skips the current one", 1, "planet<Enter>TQ", 3},
      {"beginning finds the current record", 1, "planet<Enter>BQ", 1},
      {"field case does not matter", 0, "PLaNeT<Enter>TQ", 1},
      {"next occurrence, then quit", 0, "planet<Enter>TNQ", 3},
      {"after N the miss returns to the last hit", 0, "planet<Enter>TNNN ", 4},
      {"names and uploader are not searched", 0, "person<Enter>T ", 0},
      {"on the last record at once not found", 4, "planet<Enter>T ", 4},
      {"an empty text hits the next record", 1, "<Enter>TNQ", 3},
      {"other keys at the prompts are ignored", 0, "moon<Enter>xzb!?q", 0},
      {"PgDn quits like Q", 0, "planet<Enter>T<PgDn>", 1},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.what);
    EditorOnFile e;
    e.OpenFile(SolarQuestions());
    e.StandOn(c.startPosition);
    e.Keys(c.keys);
    const AfterCommand after = SearchQuestions(e.s);
    EXPECT_EQ(e.keys.Pending(), 0u);
    EXPECT_EQ(e.s.browser.Position(), c.endPosition);
    EXPECT_EQ(e.s.browser.Current(), SolarQuestions()[size_t(c.endPosition)]);
    EXPECT_EQ(after, AfterCommand::kNothing);
    e.ExpectFileJustAfterCurrent();
  }
}

TEST_F(CommandTest, SearchPromptsAndTheirColoursChangeOnceARecordIsShown) {
  OpenFile(SolarQuestions());
  StandOn(0);
  RecordScreensAtKeys();
  Keys("planet<Enter>TNNN<Esc>");
  SearchQuestions(s);

  const ScreenModel* askText = ScreenShowing(8, 18, "Enter case insensitive text");
  ASSERT_NE(askText, nullptr);
  EXPECT_EQ(askText->Text(8, 18, 66),
            "Enter case insensitive text to search for: (35 characters or less)");
  EXPECT_EQ(askText->At(8, 18).attr, kAttrPrompt);
  EXPECT_EQ(askText->row, 19);
  EXPECT_EQ(askText->col, 8);

  const ScreenModel* askStart = ScreenShowing(8, 20, "search from:");
  ASSERT_NE(askStart, nullptr);
  EXPECT_EQ(askStart->Text(8, 20, 49), "search from: <T>his Record or <B>eginning of file");
  EXPECT_EQ(askStart->Text(8, 19, 6), "planet");

  // The hit: the found record is shown, the prompt rows are wiped in the record's colours.
  const ScreenModel* found = ScreenShowing(8, 20, "Text found!");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Text(8, 20, 54), "Text found!  <N>ext Occurrence or <Q>uit?             ");
  EXPECT_EQ(found->At(8, 20).attr, kAttrField);
  EXPECT_EQ(TrimRight(found->Text(8, 18, 66)), "");
  EXPECT_EQ(TrimRight(found->Text(8, 19, 71)), "");
  EXPECT_EQ(found->At(8, 19).attr, kAttrField);
  EXPECT_EQ(found->Text(3, 10, 23), "Which PLANET has rings?");

  // The third pass started with N and missed: its message is white on cyan.
  const ScreenModel* missed = ScreenShowing(8, 20, "Text Not Found.");
  ASSERT_NE(missed, nullptr);
  EXPECT_EQ(missed->Text(8, 20, 50), "Text Not Found.  Press any Key" + std::string(20, ' '));
  EXPECT_EQ(missed->At(8, 20).attr, kAttrField);

  EXPECT_EQ(TrimRight(Screen().Text(8, 18, 71)), "");
  EXPECT_EQ(TrimRight(Screen().Text(8, 20, 71)), "");
}

TEST_F(CommandTest, SearchWithoutAHitInTheFirstPassSpeaksInYellow) {
  OpenFile(SolarQuestions());
  StandOn(0);
  RecordScreensAtKeys();
  Keys("nowhere<Enter>T<Down>x");
  SearchQuestions(s);
  const ScreenModel* missed = ScreenShowing(8, 20, "Text Not Found.");
  ASSERT_NE(missed, nullptr);
  EXPECT_EQ(missed->At(8, 20).attr, kAttrPrompt);
  // The extended key was taken whole: nothing is left for the browsing loop.
  EXPECT_EQ(console.ReadKey(), uint8_t('x'));
}

TEST_F(CommandTest, SearchLooksAtPendingVersionsAndReturnsToTheOneShown) {
  std::vector<QuestionRecord> records = SolarQuestions();
  OpenFile(records);
  QuestionRecord editedIn = records[0];
  editedIn.answer.Set("not a planet but a moon");
  QuestionRecord editedAway = records[1];
  editedAway.question1.Set("Which world has rings?");
  s.browser.Cache().Store(0, editedIn);
  s.browser.Cache().Store(1, editedAway);

  // The first hit is the pending version of record 0; record 1 lost its word in the edit.
  StandOn(4);
  Keys("planet<Enter>BQ");
  SearchQuestions(s);
  EXPECT_EQ(s.browser.Position(), 0);
  EXPECT_EQ(s.browser.Current(), editedIn);

  // A pass without a hit goes back to the edited record as it was on screen.
  StandOn(1);
  ASSERT_EQ(s.browser.Current(), editedAway);
  Keys("rings?<Enter>T ");
  SearchQuestions(s);
  EXPECT_EQ(s.browser.Position(), 1);
  EXPECT_EQ(s.browser.Current(), editedAway);
  ExpectFileJustAfterCurrent();
}

TEST(Search, OnAnEmptyFileStaysOnTheEmptyRecord) {
  for (const char* start : {"T", "B"}) {
    SCOPED_TRACE(start);
    EditorOnFile e;
    e.OpenFile({});
    e.s.browser.Current().category = kDeletedMark;  // deleted by D before the search
    const QuestionRecord shown = e.s.browser.Current();
    e.RecordScreensAtKeys();
    e.Keys(std::string("<Enter>") + start + "x");
    SearchQuestions(e.s);
    EXPECT_NE(e.ScreenShowing(8, 20, "Text Not Found.  Press any Key"), nullptr);
    EXPECT_EQ(e.keys.Pending(), 0u);
    EXPECT_EQ(e.s.browser.Position(), -1);
    EXPECT_EQ(e.s.browser.Current(), shown);
    e.ExpectFileJustAfterCurrent();
  }
}

// Through the whole editor: an extended key ends the wait, a pending edit is searched, and
// browsing goes on normally afterwards.
TEST(SearchFlow, RunsInsideTheBrowsingLoop) {
  TempDir dir;
  dir.Write("QZRILL.CFG", ConfigBytes());
  dir.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(6)));
  const std::string before = dir.Read("QZDATA.DAT");
  ScriptedBackend keys;
  Console console(keys);
  std::vector<std::string> bottomLines;
  keys.onKeyRead = [&](const ScreenModel& screen) {
    bottomLines.push_back(TrimRight(screen.Text(57, 4, 22)));
  };
  // Delete record 3, search for its text from the start (found though deleted), then miss
  // and leave the message with Delete: its scan code (the letter S) must not start a search.
  Script(keys,
         "1NNDBB"
         "S"
         "question 3<Enter>B"
         "N"
         "<Del>"
         "N"
         "qa");
  ProgramOutcome outcome = RunEditor(console, dir.Path(), {});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(keys.Pending(), 0u);
  // The last key of the loop was read on record 4: the miss returned to record 3, N went on.
  ASSERT_GE(bottomLines.size(), 3u);
  EXPECT_EQ(bottomLines[bottomLines.size() - 2], "4 of 6");
  EXPECT_EQ(dir.Read("QZDATA.DAT"), before);
}

}  // namespace
}  // namespace qz::testing

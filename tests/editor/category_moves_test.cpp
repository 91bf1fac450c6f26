#include "editor/category_moves.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "editor/editor.h"
#include "support/command_fixture.h"

namespace qz::testing {
namespace {

struct CategoryInputCase {
  const char* typed;  // what the operator types before Enter
  int category;       // what it gives, or 0 when the prompt must come again
};

// The first two characters count, and only their value.
const CategoryInputCase kCategoryInputs[] = {
    {"017", 1}, {"16", 16}, {" 5", 5}, {"+5", 5}, {"$F", 15}, {"$f", 15},    {"$10", 1},
    {"3", 3},   {"17", 0},  {"0", 0},  {"-1", 0}, {"", 0},    {"abc", 0},    {"5 ", 0},
    {"+", 0},   {" ", 0},   {"99", 0}, {"$", 0},  {"1x", 0},  {"12345", 12},
};

TEST(ReadCategoryNumber, TakesTheValueOfTheFirstTwoCharacters) {
  for (const CategoryInputCase& c : kCategoryInputs) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + '"');
    EditorOnFile e;
    e.OpenFile(NumberedQuestions(2));
    // A rejected entry is answered by the prompt again; 7 then ends it.
    e.Keys(std::string(c.typed) + "<Enter>7<Enter>");
    int prompts = 0;
    e.keys.onKeyRead = [&](const ScreenModel& screen) {
      if (screen.col == 24 && screen.row == 19 && screen.Text(18, 18, 4) == "Move") ++prompts;
    };
    int got =
        ReadCategoryNumber(e.s, {18, 18, "Move this Question to Which Category? (1-16)  ", 24, 19});
    EXPECT_EQ(got, c.category == 0 ? 7 : c.category);
    EXPECT_EQ(prompts, c.category == 0 ? 2 : 1);
    EXPECT_EQ(e.keys.Pending(), c.category == 0 ? 0u : 2u);
  }
}

TEST_F(CommandTest, MoveQuestionAsksOnThePickerAndRepeatsInYellow) {
  OpenFile(NumberedQuestions(3));
  s.categoryNames[2] = "A category name well over twenty-eight characters long";
  StandOn(1);
  RecordScreensAtKeys();
  Keys("0<Enter>12<Enter>");
  const AfterCommand after = MoveQuestion(s);

  ASSERT_GE(screensAtKeys.size(), 3u);
  const ScreenModel& first = screensAtKeys.front();
  EXPECT_EQ(first.Text(18, 18, 46), "Move this Question to Which Category? (1-16)  ");
  EXPECT_EQ(first.At(18, 18).attr, kAttrPicker);
  EXPECT_EQ(first.At(8, 9).ch, 201);  // the picker is up
  EXPECT_EQ(first.Text(9, 11, 30), "2.A category name well over tw");
  EXPECT_EQ(first.col, 24);
  EXPECT_EQ(first.row, 19);
  const ScreenModel& repeated = screensAtKeys[2];
  EXPECT_EQ(repeated.At(18, 18).attr, kAttrPrompt);
  EXPECT_EQ(repeated.col, 24);
  EXPECT_EQ(repeated.row, 19);

  EXPECT_EQ(after, AfterCommand::kChanged);
  EXPECT_EQ(s.browser.Current().category, 12);
  EXPECT_EQ(s.browser.Position(), 1);
  // The picker cut the names it shows for the rest of the run, not the display's names.
  EXPECT_EQ(ReportedCategoryName(s, 2), "A category name well over tw");
  EXPECT_EQ(s.categoryNames[2].size(), 54u);
  // Frame and labels are back over the picker and the prompt.
  EXPECT_EQ(Screen().Text(5, 9, 9), "Question:");
  EXPECT_EQ(Screen().At(18, 18), (Cell{' ', kAttrField}));
  EXPECT_EQ(TrimRight(Screen().Text(3, 19, 76)), "");
}

// Through the browsing loop: the move is stored in the cache and shown, even when it names
// the question's own category, and it brings a deleted question back.
TEST(MoveQuestionFlow, StoresTheMoveInTheCache) {
  struct Case {
    const char* what;
    const char* keys;
    uint16_t category;
  } cases[] = {
      {"to another category", "1M9<Enter>qa", 9},
      {"to its own category", "1M1<Enter>qa", 1},
      {"a deleted question", "1DM5<Enter>qa", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("QZRILL.CFG", ConfigBytes());
    dir.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
    ScriptedBackend keys;
    Console console(keys);
    std::string categoryShown;
    keys.onKeyRead = [&](const ScreenModel& screen) {
      if (screen.Text(9, 4, 8) == "Category") categoryShown = TrimRight(screen.Text(25, 4, 9));
    };
    Script(keys, c.keys);
    ProgramOutcome outcome = RunEditor(console, dir.Path(), {});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(categoryShown, std::to_string(c.category));
  }
}

TEST_F(CommandTest, MoveQuestionStoredAfterDeleteLeavesOneSlot) {
  OpenFile(NumberedQuestions(3));
  StandOn(0);
  s.browser.Current().category = kDeletedMark;
  s.browser.Cache().Store(0, s.browser.Current());
  Keys("5<Enter>");
  MoveQuestion(s);
  s.browser.Cache().Store(s.browser.Position(), s.browser.Current());
  ASSERT_EQ(s.browser.Cache().Slots().size(), 1u);
  EXPECT_EQ(s.browser.Cache().Slots()[0].record.category, 5);
}

// Questions in categories 3, 5, 3 (pending: moved to 4), 0, 3 (pending: deleted) and 5.
std::vector<QuestionRecord> MixedQuestions() {
  return {MakeQuestion(1, 3, "one"),  MakeQuestion(2, 5, "two"),  MakeQuestion(3, 3, "three"),
          MakeQuestion(4, 0, "four"), MakeQuestion(5, 3, "five"), MakeQuestion(6, 5, "six")};
}

TEST_F(CommandTest, MoveCategoryRewritesTheFileAndMovesPendingVersions) {
  std::vector<QuestionRecord> records = MixedQuestions();
  OpenFile(records);
  QuestionRecord movedAway = records[2];
  movedAway.category = 4;
  QuestionRecord edited = records[1];  // pending in category 5, the one being moved
  edited.answer.Set("changed");
  QuestionRecord deleted = records[4];
  deleted.category = kDeletedMark;
  s.browser.Cache().Store(2, movedAway);
  s.browser.Cache().Store(1, edited);
  s.browser.Cache().Store(4, deleted);
  const auto countsBefore = s.categoryCounts;
  StandOn(1);
  RecordScreensAtKeys();
  Keys("5<Enter>3<Enter>");
  const AfterCommand after = MoveCategory(s);

  std::vector<QuestionRecord> expected = records;
  expected[1].category = 3;
  expected[5].category = 3;
  EXPECT_EQ(UnpackQuestions(dir.Read("QZDATA.DAT")), expected);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"QZDATA.DAT", "QZM.LCK"}));

  // Pending versions in FROM follow; the others keep their own category.
  EXPECT_EQ(s.browser.Cache().Find(1)->category, 3);
  EXPECT_EQ(s.browser.Cache().Find(1)->answer.Text(), "changed");
  EXPECT_EQ(s.browser.Cache().Find(2)->category, 4);
  EXPECT_EQ(s.browser.Cache().Find(4)->category, kDeletedMark);

  // Back on the same record, in the version on screen with its category moved.
  EXPECT_EQ(s.browser.Position(), 1);
  EXPECT_EQ(s.browser.Current().answer.Text(), "changed");
  EXPECT_EQ(s.browser.Current().category, 3);
  EXPECT_EQ(after, AfterCommand::kNothing);
  ExpectFileJustAfterCurrent();
  // The file stays usable, and the counts describe it as it was opened.
  s.browser.Show(5);
  EXPECT_EQ(s.browser.Current().category, 3);
  EXPECT_EQ(s.categoryCounts, countsBefore);
  EXPECT_EQ(s.questionTotal, 6);

  // Screens: the prompts under the picker, then the progress lines with "Done." at the pause.
  const ScreenModel& from = screensAtKeys.front();
  EXPECT_EQ(from.Text(17, 8, 46), "Move all questions From 1 Category to Another.");
  EXPECT_EQ(from.At(17, 8).attr, kAttrPrompt);
  EXPECT_EQ(from.Text(20, 19, 41), "Move all questions FROM which catergory? ");
  EXPECT_EQ(from.At(20, 19).attr, kAttrPrompt);
  EXPECT_EQ(from.col, 61);
  EXPECT_EQ(from.row, 19);
  const ScreenModel* to = ScreenShowing(20, 20, "Move them TO which category? ");
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(to->col, 49);
  EXPECT_EQ(to->Text(61, 19, 1), "5");
  ASSERT_EQ(keys.Delays(), std::vector<int>{500});
  const ScreenModel& pause = keys.ScreensAtDelay()[0];
  EXPECT_EQ(pause.Text(20, 10, 39), "Searching for Questions from Category 5");
  EXPECT_EQ(pause.Text(20, 11, 30), "Moving Questions to Category 3");
  EXPECT_EQ(pause.Text(20, 12, 34), "One moment, please...........Done.");
  EXPECT_EQ(pause.At(49, 12).attr, kAttrField);
  EXPECT_EQ(pause.At(8, 9).ch, ' ');  // the picker went with the frame's redraw
  // The progress lines went with the last redraw of the frame.
  EXPECT_EQ(TrimRight(Screen().Text(3, 10, 76)), "");
  EXPECT_EQ(TrimRight(Screen().Text(3, 12, 76)), "");
}

TEST_F(CommandTest, MoveCategoryKeepsALongerEntryUnderTheNewOne) {
  OpenFile(MixedQuestions());
  StandOn(0);
  RecordScreensAtKeys();
  Keys("abcd<Enter>3<Enter>4<Enter>");
  MoveCategory(s);
  const ScreenModel* to = ScreenShowing(20, 20, "Move them TO");
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(to->Text(61, 19, 4), "3bcd");
}

TEST_F(CommandTest, MoveCategoryOntoItselfWritesTheSameBytes) {
  std::vector<QuestionRecord> records = MixedQuestions();
  records[3].question2.chars.fill('#');  // bytes past the length are copied too
  OpenFile(records);
  const std::string before = dir.Read("QZDATA.DAT");
  StandOn(2);
  Keys("3<Enter>3<Enter>");
  MoveCategory(s);
  EXPECT_EQ(dir.Read("QZDATA.DAT"), before);
  EXPECT_EQ(s.browser.Position(), 2);
  ExpectFileJustAfterCurrent();
}

TEST_F(CommandTest, MoveCategoryKeepsTheFilesNameCaseAndMode) {
  OpenFile(MixedQuestions(), "qzdata.dat");
  ASSERT_EQ(chmod(dir.File("qzdata.dat").c_str(), 0640), 0);
  s.dataFileName = "QZDATA.DAT";  // as chosen on the selection screen
  StandOn(0);
  Keys("3<Enter>7<Enter>");
  MoveCategory(s);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"QZM.LCK", "qzdata.dat"}));
  struct stat st {};
  ASSERT_EQ(stat(dir.File("qzdata.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(UnpackQuestions(dir.Read("qzdata.dat"))[0].category, 7);
}

TEST_F(CommandTest, MoveCategoryOnAnEmptyFileStaysOnTheEmptyRecord) {
  OpenFile({});
  s.browser.Current().category = 2;  // moved there by M before any record existed
  s.browser.Cache().Store(-1, s.browser.Current());
  Keys("2<Enter>6<Enter>");
  MoveCategory(s);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"QZDATA.DAT", "QZM.LCK"}));
  EXPECT_EQ(dir.Read("QZDATA.DAT"), "");
  EXPECT_EQ(s.browser.Position(), -1);
  EXPECT_EQ(s.browser.Current().category, 6);
  EXPECT_EQ(s.browser.Current().number, 0);
  ExpectFileJustAfterCurrent();
}

// A stale "data.tmp" that cannot be removed makes the rewrite fail at its first step: the
// run stops with a run-time error and the question file is untouched.
TEST(MoveCategoryFlow, AFailedRewriteLeavesTheQuestionFileWhole) {
  TempDir dir;
  dir.Write("QZRILL.CFG", ConfigBytes());
  dir.Write("QZDATA.DAT", PackQuestions(MixedQuestions()));
  const std::string before = dir.Read("QZDATA.DAT");
  ASSERT_EQ(mkdir(dir.File("data.tmp").c_str(), 0755), 0);
  ScriptedBackend keys;
  Console console(keys);
  Script(keys, "1C3<Enter>4<Enter>qa");
  ProgramOutcome outcome = RunEditor(console, dir.Path(), {});
  EXPECT_NE(outcome.exitCode, 0);
  EXPECT_NE(outcome.exitCode, kExitScriptExhausted);
  ASSERT_EQ(outcome.afterword.size(), 1u);
  EXPECT_EQ(outcome.afterword[0].rfind("Runtime error " + std::to_string(outcome.exitCode), 0), 0u);
  EXPECT_EQ(dir.Read("QZDATA.DAT"), before);
}

// A disk that fills up while "data.tmp" is written: the run stops with a run-time error,
// the question file is untouched and the partial copy is gone.
TEST_F(CommandTest, MoveCategoryOnAFullDiskLeavesTheQuestionFileWhole) {
  OpenFile(MixedQuestions());
  const std::string before = dir.Read("QZDATA.DAT");
  StandOn(0);
  Keys("3<Enter>4<Enter>");
  // A file size limit stands in for the full disk: writes past it fail with EFBIG.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit limit{}, saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  limit = saved;
  limit.rlim_cur = 2 * kQuestionRecordSize;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int stopCode = 0;
  try {
    MoveCategory(s);
  } catch (const ProgramStop& stop) {
    stopCode = stop.exitCode;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(stopCode, kShortWrite);
  EXPECT_EQ(dir.Read("QZDATA.DAT"), before);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"QZDATA.DAT", "QZM.LCK"}));
}

// Through the whole editor: C writes at once (abort keeps it), browsing goes on in the new
// file, and an edit made before C is still pending afterwards.
TEST(MoveCategoryFlow, ReachesTheDiskAtOnceAndBrowsingGoesOn) {
  TempDir dir;
  dir.Write("QZRILL.CFG", ConfigBytes());
  dir.Write("QZDATA.DAT", PackQuestions(MixedQuestions()));
  ScriptedBackend keys;
  Console console(keys);
  std::vector<std::string> shown;
  keys.onKeyRead = [&](const ScreenModel& screen) {
    if (screen.row == 25)
      shown.push_back(TrimRight(screen.Text(25, 4, 9)) + "/" + TrimRight(screen.Text(57, 4, 22)));
  };
  // Delete question 2, go on to 3, move category 3 to 8, then back to 2 and on to 5.
  Script(keys,
         "1NDN"
         "C3<Enter>8<Enter>"
         "B"
         "NNN"
         "qa");
  ProgramOutcome outcome = RunEditor(console, dir.Path(), {});
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"3/1 of 6", "5/2 of 6", "[DELETED]/2 of 6", "3/3 of 6",
                                             "8/3 of 6", "[DELETED]/2 of 6", "8/3 of 6", "0/4 of 6",
                                             "8/5 of 6"}));
  std::vector<QuestionRecord> expected = MixedQuestions();
  for (int i : {0, 2, 4}) expected[size_t(i)].category = 8;
  EXPECT_EQ(UnpackQuestions(dir.Read("QZDATA.DAT")), expected);
}

}  // namespace
}  // namespace qz::testing

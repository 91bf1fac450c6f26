// The installer's welcome screen, its keys, discarding and the ending of a run.
#include <gtest/gtest.h>

#include "support/installer_test_support.h"

namespace qz::testing {
namespace {

// A run of text in one colour attribute. The column counts from 1, as on the screen.
struct Piece {
  int column;
  uint8_t attr;
  std::string text;
};

// Every row of the welcome screen that holds text: the rest is blank in white on blue.
const std::vector<std::pair<int, std::vector<Piece>>>& WelcomeRows() {
  // Built once and kept for the whole program, so the returned reference stays valid. Pieces in a
  // row must adjoin without gaps: in row 5 the first starts at column 7 and has 31 characters, so
  // the next starts at 38; that one has 23, so the last starts at 61.
  static const std::vector<std::pair<int, std::vector<Piece>>> rows = {
      {5,
       {{7, 57, "      Installation program for "},
        {38, 60, " Quizzarillovanta Door "},
        {61, 57, " v1.50       "}}},
      {6, {{7, 57, " Note: before running this program, you must create a subdirectory "}}},
      {7, {{7, 57, "    for the Door Game files and place all of the files extracted   "}}},
      {8, {{7, 57, " From QZRLL??.ZIP in that subdirectory. If you have not done this  "}}},
      {9, {{7, 57, "                 Please exit INSTALL now and do so.                "}}},
      {14,
       {{16, 57, "      press "}, {28, 63, "ENTER "}, {34, 57, "to continue with INSTALL      "}}},
      {15,
       {{16, 57, "      press "}, {28, 63, "ESC "}, {32, 57, " to exit now.                   "}}},
  };
  return rows;
}

// The expected cell grid of a fresh welcome screen.
ScreenModel ExpectedWelcome() {
  ScreenModel screen;
  // Every cell gets a value first, so positions that no piece covers are compared as blanks too.
  for (auto& line : screen.cells) line.fill(Cell{' ', 31});
  // Rows and columns count from 1 but the cell array from 0: the first character of row 5, column
  // 7 goes to cells[4][6].
  for (const auto& [row, pieces] : WelcomeRows())
    for (const Piece& piece : pieces)
      for (size_t i = 0; i < piece.text.size(); ++i)
        screen.cells[row - 1][piece.column - 1 + i] = Cell{uint8_t(piece.text[i]), piece.attr};
  return screen;
}

// Stops at the first differing cell, so a shifted screen gives one message and not two thousand.
// The fatal checks leave this helper only; the calling test goes on.
void ExpectWelcomeScreen(const ScreenModel& actual) {
  ScreenModel expected = ExpectedWelcome();
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col) {
      // At takes the column first, while the cell array is indexed by row first.
      const Cell& want = expected.At(col, row);
      const Cell& got = actual.At(col, row);
      ASSERT_EQ(got.ch, want.ch) << "character at (" << col << "," << row << ")";
      ASSERT_EQ(got.attr, want.attr) << "attribute at (" << col << "," << row << ")";
    }
  // The cursor and the current attribute are part of the state the questionnaire starts from: its
  // first line appears on row 20, just below this position.
  EXPECT_EQ(actual.col, 1);
  EXPECT_EQ(actual.row, 19);
  EXPECT_EQ(actual.attr, 57);
}

using WelcomeTest = InstallerTest;

TEST_F(WelcomeTest, EscOnTheWelcomeScreenEndsWithTheTextLeftAndNothingWritten) {
  InstallerRun run = Run("<Esc>");
  // One snapshot is taken for each key the program waits for, so one entry means that Esc alone
  // was read.
  ASSERT_EQ(run.screensAtKey.size(), 1u);
  ExpectWelcomeScreen(run.screensAtKey[0]);
  ExpectWelcomeScreen(run.finalScreen);
  EXPECT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(run.delays.empty());
  // The terminal gets the welcome text back once it is restored.
  std::vector<std::string> expected = {
      "            Installation program for  Quizzarillovanta Door  v1.50",
      "       Note: before running this program, you must create a subdirectory",
      "          for the Door Game files and place all of the files extracted",
      "       From QZRLL??.ZIP in that subdirectory. If you have not done this",
      "                       Please exit INSTALL now and do so.",
      "",
      "",
      "",
      "",
      "                     press ENTER to continue with INSTALL",
      "                     press ESC  to exit now.",
  };
  // Rows 5 to 15 with trailing blanks removed and leading ones kept. Row 5 starts with 12 spaces:
  // six columns before the piece and six of the piece's own. The four empty strings are rows 10 to
  // 13.
  EXPECT_EQ(run.outcome.afterword, expected);
  EXPECT_EQ(drive.List(), (std::vector<std::string>{"BBS"}));
}

TEST_F(WelcomeTest, OnlyEnterAndEscEndTheWait) {
  // Letters, digits, function and cursor keys are dropped without a change on screen.
  InstallerRun run = Run("a1 D<F1><Up><Tab><Del>q<Esc>");
  EXPECT_EQ(run.outcome.exitCode, 0);
  // Nine dropped keys and the Esc. A named key such as F1 counts once here.
  EXPECT_EQ(run.screensAtKey.size(), 10u);
  for (const ScreenModel& screen : run.screensAtKey) ExpectWelcomeScreen(screen);
}

TEST_F(WelcomeTest, EnterStartsTheQuestionnaireBelowTheWelcomeText) {
  InstallerRun run = Run("<Enter>");
  // The script ends where the first question waits for an answer, so running out of keys is the
  // expected end of this run.
  EXPECT_EQ(run.outcome.exitCode, kExitScriptExhausted);
  ASSERT_EQ(run.delays.size(), 1u);
  EXPECT_EQ(run.delays[0], 1000);
  const ScreenModel& screen = run.screensAtDelay[0];
  // The welcome text stays; the dialogue starts after one blank row, in yellow on blue.
  EXPECT_EQ(TrimRight(screen.RowBytes(9)),
            "                       Please exit INSTALL now and do so.");
  EXPECT_EQ(TrimRight(screen.RowBytes(20)),
            Indented(14, "Enter the following information necessary to create"));
  EXPECT_EQ(TrimRight(screen.RowBytes(21)),
            Indented(17, "The door configuration and BBS batch files:"));
  // An indent of 14 puts the first letter in column 15.
  EXPECT_EQ(screen.At(15, 20).attr, 30);
  EXPECT_EQ(screen.row, 23);
}

TEST_F(WelcomeTest, DiscardShowsAFreshWelcomeScreenAndWritesNothing) {
  // Two nodes make the numbered file names possible, so the checks below cover both naming forms.
  TypedSetup first;
  first.nodes = "2";
  first.nodePaths = {"C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};
  // The same keys are played twice. The second round works only if the first discard really led
  // back to a screen that waits for Enter.
  std::string discard = "<Enter>" + AnswerKeys(first) + "D";
  InstallerRun run = Run(discard + discard + "<Esc>");
  EXPECT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(run.keysLeft, 0u);
  ExpectWelcomeScreen(run.After(discard));
  ExpectWelcomeScreen(run.After(discard + discard));
  EXPECT_EQ(drive.List(), (std::vector<std::string>{"BBS"}));
  // The listing above shows just the root of the drive, so the directories that could have
  // received files are searched one by one.
  for (const char* dir : {"BBS", "BBS/TRIVIA", "BBS/NODE1"}) {
    EXPECT_FALSE(Exists(std::string(dir) + "/QZRILL.CFG"));
    EXPECT_FALSE(Exists(std::string(dir) + "/QZRILL1.CFG"));
    EXPECT_FALSE(Exists(std::string(dir) + "/TRIVIA.BAT"));
  }
}

TEST_F(WelcomeTest, ARunAfterADiscardStartsFromTheDefaults) {
  // The first setup differs from the second in node count, node paths and drop file, so anything
  // kept after the discard would show in the recorded files.
  TypedSetup first;
  first.nodes = "2";
  first.nodePaths = {"C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};
  first.drop = "3";
  TypedSetup second;
  second.drop = "1";
  InstallerRun run = Run("<Enter>" + AnswerKeys(first) + "D" + RecordKeys(second));
  EXPECT_EQ(run.outcome.exitCode, 0);
  // A node count of 2 left over from the first setup would produce this numbered file.
  EXPECT_FALSE(Exists("BBS/TRIVIA/QZRILL1.CFG"));
  std::string config = Read("BBS/TRIVIA/QZRILL.CFG");
  // Cutting before the "N" line leaves the first two lines. They must hold the BBS directory, not
  // a node's, and the name for key 1, not DOOR.SYS.
  EXPECT_EQ(config.substr(0, config.find("\r\nN\r\n")), "C:\\BBS\\\r\nDORINFO1.DEF");
  EXPECT_NE(config.find("Star Trek Trivia\r\n"), std::string::npos);
}

TEST_F(WelcomeTest, RecordingEndsOnABlankScreenInLightGrey) {
  InstallerRun run = Run(RecordKeys(TypedSetup{}));
  EXPECT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(run.keysLeft, 0u);
  EXPECT_TRUE(run.outcome.afterword.empty());
  const ScreenModel& screen = run.finalScreen;
  // The blank cells carry attribute 15, while the current attribute afterwards is 7; the two are
  // checked separately.
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col)
      ASSERT_EQ(screen.At(col, row), (Cell{' ', 15})) << "(" << col << "," << row << ")";
  EXPECT_EQ(screen.attr, 7);
  EXPECT_EQ(screen.col, 1);
  EXPECT_EQ(screen.row, 1);
}

}  // namespace
}  // namespace qz::testing

// How the 80x25 screen fits the terminal there is: the rows a terminal one row short shows,
// and the notice for a terminal too small for that. The view is checked on every screen of
// both programs as their runs reach them.
#include "term/screen_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "support/installer_test_support.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

// Each limit is tested one step either side: 80x24 still passes, while 79 columns with 25 rows or
// 80 columns with 23 rows fails. One short dimension is enough, and width beyond 80 does no harm.
TEST(TerminalTooSmall, NeedsEightyColumnsAndTwentyFourRows) {
  EXPECT_FALSE(TerminalTooSmall(80, 25));
  EXPECT_FALSE(TerminalTooSmall(80, 24));
  EXPECT_FALSE(TerminalTooSmall(132, 24));
  EXPECT_TRUE(TerminalTooSmall(79, 25));
  EXPECT_TRUE(TerminalTooSmall(80, 23));
  EXPECT_TRUE(TerminalTooSmall(60, 20));
}

// The previous view is an input because the same cursor row can give different answers: on a
// terminal of 24 rows, a cursor in the middle keeps whichever end was already showing.
struct ViewCase {
  const char* name;
  ScreenView previous;
  int cursorRow;
  int terminalRows;
  ScreenView view;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ViewCase. Without it a failure would print the bytes of the struct instead of the case's name.
void PrintTo(const ViewCase& c, std::ostream* out) {
  *out << c.name;
}

class ViewOnTerminalRule : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewOnTerminalRule, ShowsTheCursorAndMovesOnlyForIt) {
  const ViewCase& c = GetParam();
  ScreenView view = ViewOnTerminal(c.previous, c.cursorRow, c.terminalRows);
  EXPECT_EQ(view.firstRow, c.view.firstRow);
  EXPECT_EQ(view.rows, c.view.rows);
}

// Rows count from 1 and the last one shown is firstRow + rows - 1. So kTop covers 1 to 24 and
// leaves out row 25, while kBottom covers 2 to 25 and leaves out row 1.
constexpr ScreenView kWhole{1, 25};
constexpr ScreenView kTop{1, 24};
constexpr ScreenView kBottom{2, 24};

// With 25 rows or more the previous view does not matter, and a terminal of 40 rows still gets a
// view of 25. With 24, cursor rows 2 to 24 lie in both short views, so the view stays put; only
// row 25 forces the bottom and only row 1 forces the top. The names become parts of test names, so
// they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewOnTerminalRule,
    ::testing::Values(ViewCase{"TallEnoughShowsAll", kBottom, 25, 25, kWhole},
                      ViewCase{"TallerShowsAllFromTheTop", kTop, 12, 40, kWhole},
                      ViewCase{"ShortStartsFromTheTop", kWhole, 12, 24, kTop},
                      ViewCase{"CursorOnRow25ShowsTheBottom", kWhole, 25, 24, kBottom},
                      ViewCase{"CursorOnRow24KeepsTheTop", kTop, 24, 24, kTop},
                      ViewCase{"CursorInsideKeepsTheBottom", kBottom, 10, 24, kBottom},
                      ViewCase{"CursorOnRow2KeepsTheBottom", kBottom, 2, 24, kBottom},
                      ViewCase{"CursorOnRow1ShowsTheTop", kBottom, 1, 24, kTop}),
    [](const auto& info) { return std::string(info.param.name); });

// Undoes the wrapping, one space for each line break, so that a sentence can be looked for
// whatever the width broke it into.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

// The first line is exactly 60 characters long, so a line may fill the width to its last column;
// "24" no longer fits and moves down.
TEST(TooSmallNotice, SaysBothSizesInLinesThatFitAt60Columns) {
  EXPECT_EQ(
      TooSmallNotice(60, 20),
      (std::vector<std::string>{"The terminal is too small: this program needs 80 columns and",
                                "24 rows; this one has 60 columns and 20 rows.",
                                "Please enlarge the window; the screen comes back at once."}));
}

// A terminal too short for the whole notice gets a shorter one, words unbroken, rather than
// the notice's first lines.
TEST(TooSmallNotice, ShortensToWhatFits) {
  struct Case {
    int cols;
    int rows;
    std::vector<std::string> lines;
  };
  // The notice gives up its parts in steps. At 40x3 the full first sentence fills all three rows
  // and the request is dropped; at 40x2 that sentence would not fit, so the short wording replaces
  // it. At 20x5 the short wording has room for its own request, at 20x3 it has not. Narrower
  // still, the size of this terminal goes, then the size needed, until 3x1 keeps a single word.
  const std::vector<Case> cases = {
      {80,
       10,
       {"The terminal is too small: this program needs 80 columns and 24 rows; this one",
        "has 80 columns and 10 rows.",
        "Please enlarge the window; the screen comes back at once."}},
      {40,
       3,
       {"The terminal is too small: this program", "needs 80 columns and 24 rows; this one",
        "has 40 columns and 3 rows."}},
      {40, 2, {"Terminal too small: needs 80x24, has", "40x2."}},
      {20, 5, {"Terminal too small:", "needs 80x24, has", "20x5.", "Please enlarge it."}},
      {20, 3, {"Terminal too small:", "needs 80x24, has", "20x3."}},
      {10, 3, {"Too small:", "needs", "80x24."}},
      {5, 2, {"Too", "small"}},
      {3, 1, {"Too"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    EXPECT_EQ(TooSmallNotice(c.cols, c.rows), c.lines);
  }
}

TEST(TooSmallNotice, NeverTakesMoreRowsOrColumnsThanThereAre) {
  for (int cols = 1; cols <= 100; ++cols) {
    // Only heights below the minimum are tried, since these need the notice at any width, even at
    // 80 columns and more.
    for (int rows = 1; rows < kFewestTerminalRows; ++rows) {
      std::vector<std::string> lines = TooSmallNotice(cols, rows);
      // An empty notice would meet both size limits below, so it has to be ruled out first.
      ASSERT_FALSE(lines.empty());
      ASSERT_LE(lines.size(), size_t(rows)) << cols << "x" << rows;
      for (const std::string& line : lines) ASSERT_LE(line.size(), size_t(cols)) << line;
    }
  }
}

// Tall enough for all of it, at any width that takes its longest word.
TEST(TooSmallNotice, BreaksAtSpacesAndCutsNoWordAtAnyUsableWidth) {
  const std::string sentences = "Please enlarge the window; the screen comes back at once.";
  // The longest word, "terminal", has 8 letters, so from 9 columns on no word needs breaking. The
  // notice has 31 words, so 50 rows hold it even with one word to a line.
  for (int cols = 9; cols <= 100; ++cols) {
    std::vector<std::string> lines = TooSmallNotice(cols, 50);
    std::string text = Joined(lines);
    EXPECT_EQ(text.rfind("The terminal is too small: this program needs 80 columns and 24 rows; "
                         "this one has " +
                             std::to_string(cols) + " columns and 50 rows. ",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - sentences.size()), sentences) << text;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), size_t(cols)) << line;
      // The space at a break belongs to neither line. The test for an empty line comes first
      // because front() and back() need a character.
      EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << "[" << line << "]";
    }
    // The second sentence starts a line of its own.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("Please", 0) == 0;
    })) << text;
  }
}

TEST(TooSmallNotice, CountsOneRowAsOne) {
  // At 200 columns the whole first sentence fits the one row, so the singular "row" can be checked
  // without the short wording taking over.
  EXPECT_NE(Joined(TooSmallNotice(200, 1)).find("this one has 200 columns and 1 row."),
            std::string::npos);
}

TEST(TooSmallNotice, BreaksAWordOnlyWhereNothingElseFits) {
  // "small" has five letters and only four columns to go in, so its last letter takes the third
  // row. At five columns, as in the 5x2 case above, it stays whole.
  EXPECT_EQ(TooSmallNotice(4, 3), (std::vector<std::string>{"Too", "smal", "l"}));
}

// A terminal of 80x24 as the backend drives it: before each key read and pause the view is
// chosen, and a row left out of it that holds more than the editor's backdrop, or than
// dialogue scrolled off the top while the cursor waits on the bottom row, is noted.
class ShortTerminal : public ScriptedBackend {
 public:
  // The look comes before the read, so it judges the screen as it stands while the key is awaited,
  // not what the key makes of it.
  int NextKey(const ScreenModel& screen) override {
    Look(screen);
    return ScriptedBackend::NextKey(screen);
  }
  // Text shown only for the length of a pause might be gone by the next key read, so pauses are
  // looked at too.
  void Delay(const ScreenModel& screen, int milliseconds) override {
    Look(screen);
    ScriptedBackend::Delay(screen, milliseconds);
  }

  // Problems are gathered here during the run and reported afterwards by ExpectNothingHidden(), so
  // one run can show several.
  std::vector<std::string> hidden;
  int screens = 0;
  int bottomViews = 0;

 private:
  void Look(const ScreenModel& screen) {
    ++screens;
    // The last choice is fed back in, as the view depends on it. This has to come before the
    // checks below, which judge the newly chosen view.
    view_ = ViewOnTerminal(view_, screen.row, kFewestTerminalRows);
    if (view_.firstRow != 1) ++bottomViews;
    const int last = view_.firstRow + view_.rows - 1;
    std::ostringstream where;
    where << "screen " << screens << ", cursor " << screen.col << "," << screen.row << ": ";
    // Checked apart from the text, since a cursor out of view is a problem even on a blank row.
    if (screen.row < view_.firstRow || screen.row > last) hidden.push_back(where.str() + "cursor");
    for (int row = 1; row <= kScreenRows; ++row) {
      if (row >= view_.firstRow && row <= last) continue;
      std::string text = TrimRight(screen.RowBytes(row));
      bool backdrop = text.rfind("Quizzarillovanta * ", 0) == 0;
      // With the cursor on the bottom row the view must leave out row 1, so text there is excused.
      // With the cursor anywhere else, text in a hidden row 1 is still reported.
      bool scrolledOff = row == 1 && screen.row == kScreenRows;
      if (!text.empty() && !backdrop && !scrolledOff)
        hidden.push_back(where.str() + "row " + std::to_string(row) + " \"" + text + "\"");
    }
  }

  // Lives as long as the terminal object, so a second run with a new ShortTerminal does not
  // inherit the first one's view.
  ScreenView view_;
};

// The directory outlasts a single run, so a second Run() on the same door finds the files the
// first one left behind.
struct EditorDoor {
  TempDir dir;
  EditorDoor() {
    dir.Write("QZRILL.CFG", ConfigBytes());
    dir.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(8)));
    dir.Write("UPLOAD.DAT", PackQuestions(NumberedQuestions(5)));
  }
  // The terminal belongs to the caller, who reads its counts and its unread keys after the run.
  // The keys are queued before the editor starts, as a script that runs dry ends the run.
  ProgramOutcome Run(ShortTerminal& terminal, const std::string& keys,
                     const std::vector<std::string>& args = {}) {
    Script(terminal, keys);
    Console console(terminal);
    return RunEditor(console, dir.Path(), args);
  }
};

void ExpectNothingHidden(const ShortTerminal& terminal) {
  // Without a single look the list of problems would be empty too, and the test would pass having
  // checked nothing.
  EXPECT_GT(terminal.screens, 0);
  for (const std::string& problem : terminal.hidden) ADD_FAILURE() << problem;
}

struct EditorRunCase {
  const char* name;
  std::string interrupted;  // keys of a run that stops first, leaving changes to recover
  std::string keys;
  std::vector<std::string> args;
  int exitCode;
};

void PrintTo(const EditorRunCase& c, std::ostream* out) {
  *out << c.name;
}

class EditorOnShortTerminal : public ::testing::TestWithParam<EditorRunCase> {};

TEST_P(EditorOnShortTerminal, KeepsTheCursorAndEveryPromptInView) {
  const EditorRunCase& c = GetParam();
  EditorDoor door;
  if (!c.interrupted.empty()) {
    ShortTerminal first;
    // The keys must run out in the middle of editing: that is what leaves changes to recover. If
    // the run ended otherwise, the second one would not reach the recovery question, so the test
    // stops here.
    ASSERT_EQ(door.Run(first, c.interrupted).exitCode, kExitScriptExhausted);
  }
  ShortTerminal terminal;
  ProgramOutcome outcome = door.Run(terminal, c.keys, c.args);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  // Unread keys would mean that the screens they lead to were never looked at.
  EXPECT_EQ(terminal.Pending(), 0u) << "the run ended before its last key";
  ExpectNothingHidden(terminal);
}

// In the two recovery cases the second run's "y" or "n" after "1" answers the question about the
// changes left by the first.
INSTANTIATE_TEST_SUITE_P(
    Runs, EditorOnShortTerminal,
    ::testing::Values(EditorRunCase{"EveryCommandThenSave",
                                    "",
                                    "1nnbbg5<Enter>d"
                                    "e<Down>abc<Ins>x<Enter>e<Esc>"
                                    "Squestion 3<Enter>BN<Del>"
                                    "m3<Enter>c1<Enter>7<Enter>"
                                    "r q"
                                    "s",
                                    {},
                                    0},
                      EditorRunCase{"UploadsMerged", "", "2ndqm", {}, 0},
                      EditorRunCase{"RecoveredThenAborted", "1eXY<Enter>n", "1yqa", {}, 0},
                      EditorRunCase{"RecoveryDeclined", "1eXY<Enter>n", "1nqa", {}, 0},
                      EditorRunCase{"MissingConfiguration", "", "", {"7"}, kExitFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterized runs are registered as "Runs/EditorOnShortTerminal", so plain tests can use
// the bare suite name beside them.
TEST(EditorOnShortTerminal, MissingUploadsAreSaidInView) {
  EditorDoor door;
  std::remove(door.dir.File("UPLOAD.DAT").c_str());
  ShortTerminal terminal;
  EXPECT_EQ(door.Run(terminal, "2").exitCode, kExitFailed);
  ExpectNothingHidden(terminal);
}

TEST(EditorOnShortTerminal, BrowsingShowsTheFrameAndCommandBarWithoutMovingBetweenCommands) {
  EditorDoor door;
  ShortTerminal terminal;
  EXPECT_EQ(door.Run(terminal, "1eab<Enter>g3<Enter>qa").exitCode, 0);
  ExpectNothingHidden(terminal);
  // From the first command prompt on, every screen but the last, cleared one keeps rows 2-25.
  EXPECT_GE(terminal.bottomViews, 8);
}

using InstallerOnShortTerminal = InstallerTest;

TEST_F(InstallerOnShortTerminal, KeepsEveryQuestionInViewAsTheDialogueScrolls) {
  TypedSetup setup;
  // Several answers start with one that is refused, such as "abc" here or the DOS device name CON
  // for the batch file. The refusals and repeated questions lengthen the dialogue and help it
  // scroll.
  setup.games = "abc<Enter>12";
  setup.minutes = "0<Enter>45";
  setup.nodes = "4";
  setup.nodePaths = {"C:\\NOPE<Enter>C:\\BBS\\NODE1", "C:\\BBS\\NODE2", "C:\\BBS\\NODE3",
                     "C:\\BBS\\NODE4"};
  setup.drop = "93";
  setup.batch = "CON<Enter>QUIZ";
  // Discarded once, back at the welcome screen, then answered again and recorded.
  ShortTerminal terminal;
  Script(terminal, "<Enter>" + AnswerKeys(setup) + "D" + RecordKeys(setup));
  Console console(terminal);
  ProgramOutcome outcome = RunInstaller(console, options);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(terminal.Pending(), 0u);
  // If the view never left the top, the run would say nothing about questions asked on the bottom
  // row.
  EXPECT_GT(terminal.bottomViews, 0) << "the dialogue never scrolled";
  ExpectNothingHidden(terminal);
  // The file bears the second batch name, which shows that the corrected answers were the ones
  // recorded.
  EXPECT_TRUE(Exists("BBS/QUIZ.BAT"));
}

}  // namespace
}  // namespace qz::testing

// The setup questionnaire: each question's accepted and rejected answers, the directory
// checks, the summary and the closing choice.
#include <gtest/gtest.h>

#include "installer_test_support.h"

namespace qz::testing {
namespace {

// Trailing blanks are cut, so expected rows must be written without them. A prompt's final space
// is therefore invisible here, and the tests check it through the cursor column instead.
std::string Row(const ScreenModel& screen, int row) {
  return TrimRight(screen.RowBytes(row));
}

using QuestionnaireTest = InstallerTest;

// An answer to a numeric question and whether the program should take it.
struct NumberCase {
  std::string typed;
  bool accepted;
};

// GoogleTest finds this by argument type and uses it to name a failing case. The quotes make an
// empty answer or a leading or trailing space visible.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << "\"" << c.typed << "\"";
}

// Question 1 takes 1 to 100 and keeps the text as typed; anything else is asked again with
// the message indented by 17.
class GamesPerDayTest : public InstallerTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(GamesPerDayTest, AcceptsOnlyOneToOneHundred) {
  const NumberCase& c = GetParam();
  TypedSetup t;
  // A rejected answer is followed by a valid 5, so the run can still reach its end and write a
  // file.
  t.games = c.accepted ? c.typed : c.typed + "<Enter>5";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(3), c.accepted ? c.typed : "5");
  // The first Enter leaves the welcome screen, so this is the screen right after the answer was
  // judged.
  const ScreenModel& next = run.After("<Enter>" + c.typed + "<Enter>");
  if (c.accepted) {
    // The cursor's row is the row of the question now being asked.
    EXPECT_EQ(Row(next, next.row),
              Indented(12, "Valid range is 1 - 500 :"));  // question 2 comes next
  } else {
    // The rejected answer stays visible one row up; the new prompt goes below it and does not
    // overwrite it.
    EXPECT_EQ(Row(next, next.row - 1),
              TrimRight(Indented(12, "Valid range is 1 - 100 : " + c.typed)));
    EXPECT_EQ(Row(next, next.row), Indented(17, "Invalid number. Try again :"));
    // The prompt has 28 characters with its final space, so after an indent of 17 the cursor
    // stands in column 46.
    EXPECT_EQ(next.col, 17 + 28 + 1);
  }
}

// The dollar sign marks a hexadecimal number: $64 is 100, the highest accepted value, and $65 is
// 101, just past it. Leading spaces and a plus sign are accepted, but a trailing space or letter
// spoils the whole answer.
INSTANTIATE_TEST_SUITE_P(Answers, GamesPerDayTest,
                         ::testing::Values(NumberCase{"  7", true}, NumberCase{"+7", true},
                                           NumberCase{"1", true}, NumberCase{"100", true},
                                           NumberCase{"$64", true}, NumberCase{"7 ", false},
                                           NumberCase{"7a", false}, NumberCase{"0", false},
                                           NumberCase{"101", false}, NumberCase{"", false},
                                           NumberCase{"-5", false}, NumberCase{"$65", false},
                                           NumberCase{"99999999", false},
                                           // cut to its first eight characters, 10000000
                                           NumberCase{"100000001", false}));

// The same scheme for question 2, whose answer is stored one line further down and whose error
// message is indented by one column less.
class MinutesTest : public InstallerTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(MinutesTest, AcceptsOnlyOneToFiveHundred) {
  const NumberCase& c = GetParam();
  TypedSetup t;
  // The replacement 45 differs from the rejected answers, so finding it in the file shows that the
  // second try was stored.
  t.minutes = c.accepted ? c.typed : c.typed + "<Enter>45";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(4), c.accepted ? c.typed : "45");
  // The prefix has to repeat the script from its start, including the 10 given to question 1, to
  // name this point of the run.
  const ScreenModel& next = run.After("<Enter>10<Enter>" + c.typed + "<Enter>");
  if (!c.accepted) {
    EXPECT_EQ(Row(next, next.row), Indented(16, "Invalid number. Try again :"));
    EXPECT_EQ(next.col, 16 + 28 + 1);
  }
}

// 500 and 501 stand on either side of the upper limit. "1e2" is refused although it would mean 100
// in exponent notation.
INSTANTIATE_TEST_SUITE_P(Answers, MinutesTest,
                         ::testing::Values(NumberCase{"500", true}, NumberCase{" 1", true},
                                           NumberCase{"501", false}, NumberCase{"0", false},
                                           NumberCase{"1e2", false}));

// The parameter is a plain string, since this suite holds rejected answers only.
class NodeCountTest : public InstallerTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(NodeCountTest, RejectedAnswersBringBackABlankRowAndThePrompt) {
  const std::string& typed = GetParam();
  TypedSetup t;
  // The 1 typed afterwards gives a single node, hence the configuration name without a number
  // checked below.
  t.nodes = typed + "<Enter>1";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(Exists("BBS/TRIVIA/QZRILL.CFG"));
  const ScreenModel& next = run.After("<Enter>10<Enter>30<Enter>" + typed + "<Enter>");
  std::string prompt = Indented(8, "3.  How many Nodes are you running? (1-4) : ");
  // The old prompt keeps the answer as typed: for "123" all three characters are on the row,
  // although two are read. Trimming the expected text matters for the empty answer, where the
  // prompt's final space would otherwise remain.
  EXPECT_EQ(Row(next, next.row - 2), TrimRight(prompt + typed));
  EXPECT_EQ(Row(next, next.row - 1), "");
  EXPECT_EQ(Row(next, next.row), TrimRight(prompt));
  // Unlike questions 1 and 2, the full prompt is repeated, and the cursor stands right after its
  // final space.
  EXPECT_EQ(next.col, int(prompt.size()) + 1);
}

// "123" is read as its first two characters, 12.
INSTANTIATE_TEST_SUITE_P(Answers, NodeCountTest, ::testing::Values("0", "5", "x", "", "123", "-1"));

TEST_F(QuestionnaireTest, NodeDirectoriesAreAskedUntilEachExists) {
  TypedSetup t;
  t.nodes = "2";
  // A missing one is named as typed; the others are found without regard to case, with
  // either separator and a trailing backslash.
  t.nodePaths = {"C:\\NOPE\\", "c:\\bbs\\node1\\", "C:/BBS/Node2"};
  // These keys lead up to the moment when the missing directory has been refused and the question
  // is asked again.
  std::string untilMissing = "<Enter>10<Enter>30<Enter>2<Enter>C:\\NOPE\\<Enter>";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);

  // The first pause after the introduction is the failure's.
  ASSERT_GE(run.delays.size(), 2u);
  EXPECT_EQ(run.delays[1], 1500);
  const ScreenModel& failed = run.screensAtDelay[1];
  // This question names the path with its trailing backslash, while the BBS and door directory
  // questions drop it first.
  EXPECT_EQ(Row(failed, failed.row - 1),
            "The directory C:\\NOPE\\ does not exist. Please Try again.");

  const ScreenModel& again = run.After(untilMissing);
  // The whole block is printed again after a blank row, not just its last line.
  EXPECT_EQ(Row(again, again.row - 3), "");
  EXPECT_EQ(Row(again, again.row - 2), Indented(8, "4a.  Enter The Drive:\\path to Node 1"));
  EXPECT_EQ(Row(again, again.row - 1), Indented(12, "DO NOT USE A TRAILING BACKSLASH!"));
  EXPECT_EQ(Row(again, again.row), Indented(12, "Example: D:\\BBS\\NODE1 :"));
  const ScreenModel& second = run.After(untilMissing + "c:\\bbs\\node1\\<Enter>");
  // The label stays "4a." for the second node; just the node number and the example change.
  EXPECT_EQ(Row(second, second.row - 2), Indented(8, "4a.  Enter The Drive:\\path to Node 2"));
  EXPECT_EQ(Row(second, second.row), Indented(12, "Example: D:\\BBS\\NODE2 :"));

  // The typed case is kept, and the trailing backslash that was already there is not doubled.
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL1.CFG")).at(0), "c:\\bbs\\node1\\");
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL2.CFG")).at(0), "C:/BBS/Node2\\");
}

TEST_F(QuestionnaireTest, DropFileKeysOtherThanOneToThreeRedrawTheBlock) {
  TypedSetup t;
  // The keys are read one at a time without Enter: "x" and F1 are refused and 2 is accepted.
  t.drop = "x<F1>2";
  // With one node, no node directory is asked for, so the drop file question follows the node
  // count directly.
  std::string beforeDrop = "<Enter>10<Enter>30<Enter>1<Enter>";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  // With a single node, choice 2 gives the same file name as choice 1 would.
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(1), "DORINFO1.DEF");

  // Six rows, the blank one above the question included; the cursor waits on the last.
  std::vector<std::string> block = {
      "",
      Indented(8, "5.  Which DropFile are you using?"),
      Indented(16, "1. DORINFO1.DEF"),
      Indented(16, "2. DORINFOx.DEF (DORINFO1.DEF, DORINFO2.DEF, ETC)"),
      Indented(16, "3. DOOR.SYS"),
      Indented(16, "Press 1, 2 or 3"),
  };
  // The first block, after "x" a second one after a blank row, and after F1 (0 and a scan
  // code, two rejected keys) two more.
  for (const std::string& prefix : {beforeDrop, beforeDrop + "x", beforeDrop + "x<F1>"}) {
    const ScreenModel& screen = run.After(prefix);
    // Row 0 of the block lies five rows above the cursor's row.
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(Row(screen, screen.row - 5 + i), block[i]) << prefix << " row " << i;
  }
  // The last row of the earlier block is still there above the new one, unchanged. The refused "x"
  // was therefore not echoed, and the new block was added below.
  const ScreenModel& repeated = run.After(beforeDrop + "x");
  EXPECT_EQ(Row(repeated, repeated.row - 6), block[5]);

  // The accepted digit is echoed in white on the key prompt's row; then a blank row, and
  // question 6 after another.
  const ScreenModel& next = run.After(beforeDrop + "x<F1>2");
  // Question 6 starts three rows below the key prompt and its cursor waits two rows further down,
  // which makes five.
  int pressRow = next.row - 5;
  // Indent 16, 15 characters of prompt and seven spaces take up 38 columns, so the digit stands in
  // column 39, where its colour is checked next.
  EXPECT_EQ(Row(next, pressRow), Indented(16, "Press 1, 2 or 3") + "       2");
  EXPECT_EQ(next.At(39, pressRow).attr, 31);
  EXPECT_EQ(next.At(17, pressRow).attr, 30);
  EXPECT_EQ(Row(next, pressRow + 1), "");
  EXPECT_EQ(Row(next, pressRow + 2), "");
  EXPECT_EQ(Row(next, pressRow + 3),
            Indented(8, "6.  Enter the Drive:\\path that your Quizzarillovanta DOOR"));
  EXPECT_EQ(next.At(9, pressRow + 3).attr, 30);
}

// A typed directory, whether it should be found, and the text that is kept of it.
struct DirectoryCase {
  std::string typed;
  bool exists;
  std::string stored;  // the tested path (named in the failure message when missing)
};

// Quotes the typed text, so the case with an empty answer can still be recognised in a failure.
void PrintTo(const DirectoryCase& c, std::ostream* os) {
  *os << "\"" << c.typed << "\"";
}

class BbsDirectoryTest : public InstallerTest,
                         public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(BbsDirectoryTest, StoresTheTestedPathOrAsksAgain) {
  const DirectoryCase& c = GetParam();
  // A plain file with this name lets one case show that an existing path is refused if it is not a
  // directory.
  drive.Write("BBS/README.TXT", "not a directory");
  TypedSetup t;
  // A missing directory is followed by a valid one, so that every case ends with a recorded file.
  t.bbsDir = c.exists ? c.typed : c.typed + "<Enter>C:\\BBS";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  // With one node and the first drop file, line 1 is the BBS directory and a backslash.
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(0),
            (c.exists ? c.stored : "C:\\BBS") + "\\");
  if (!c.exists) {
    ASSERT_GE(run.delays.size(), 2u);
    // Index 0 is the pause of the introduction; the refusal is the next one.
    EXPECT_EQ(run.delays[1], 1500);
    const ScreenModel& failed = run.screensAtDelay[1];
    // The question row still shows the text as typed, with any trailing backslash, while the
    // message below it names the shortened path.
    EXPECT_EQ(Row(failed, failed.row - 2), Indented(12, "Example: C:\\BBS  : " + c.typed));
    EXPECT_EQ(Row(failed, failed.row - 1),
              "The directory " + c.stored + " does not exist. Please Try again.");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BbsDirectoryTest,
    ::testing::Values(
        DirectoryCase{"C:\\BBS\\", true, "C:\\BBS"}, DirectoryCase{"c:\\bbs", true, "c:\\bbs"},
        DirectoryCase{"", true, ""}, DirectoryCase{"\\", true, ""}, DirectoryCase{"C:", true, "C:"},
        DirectoryCase{"\\BBS", true, "\\BBS"},
        DirectoryCase{"C:\\BBS\\BULLET\\..\\..\\..\\BBS", true, "C:\\BBS\\BULLET\\..\\..\\..\\BBS"},
        DirectoryCase{"C:\\NOPE\\", false, "C:\\NOPE"}, DirectoryCase{"D:\\BBS", false, "D:\\BBS"},
        DirectoryCase{"C:\\BBS\\README.TXT", false, "C:\\BBS\\README.TXT"},
        DirectoryCase{"C:\\BBS\\\\", true, "C:\\BBS\\"}));

TEST_F(QuestionnaireTest, DoorDirectoryFailureNamesThePathWithoutItsBackslash) {
  TypedSetup t;
  // The first path is missing; the second exists but is typed in lower case and with a trailing
  // backslash.
  t.doorDir = "C:\\BBS\\MISSING\\<Enter>c:\\bbs\\trivia\\";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  ASSERT_GE(run.delays.size(), 2u);
  const ScreenModel& failed = run.screensAtDelay[1];
  EXPECT_EQ(Row(failed, failed.row - 1),
            "The directory C:\\BBS\\MISSING does not exist. Please Try again.");
  // Found without regard to case; the text keeps the case it was typed in.
  EXPECT_EQ(drive.List(), (std::vector<std::string>{"BBS"}));
  EXPECT_TRUE(Exists("BBS/TRIVIA/QZRILL.CFG"));
  // The batch line keeps the lower case, but not the drive letter or the trailing backslash.
  EXPECT_NE(Read("BBS/TRIVIA.BAT").find("CD\\bbs\\trivia\r\n"), std::string::npos);
}

TEST_F(QuestionnaireTest, EmptyDoorDirectoryPutsTheConfigurationAtTheRootOfC) {
  TypedSetup t;
  // No directory name at all is accepted here, as for the BBS directory, so the file name follows
  // a bare backslash and lands in the root.
  t.doorDir = "";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(Exists("QZRILL.CFG"));
}

// The summary as it stands at its pause: `rows` end on the blank row above the cursor.
void ExpectSummary(const InstallerRun& run, const std::vector<std::string>& rows,
                   const std::vector<uint8_t>& attrs) {
  // The summary is found by the length of its pause, 500, and not by its position, because failure
  // pauses before it would shift the index.
  size_t pause = 0;
  while (pause < run.delays.size() && run.delays[pause] != 500) ++pause;
  // The search ends at the size of the list if no such pause exists; this keeps the next line
  // within range.
  ASSERT_LT(pause, run.delays.size());
  const ScreenModel& screen = run.screensAtDelay[pause];
  EXPECT_EQ(screen.col, 1);
  // The listed rows end one above the cursor, so with the cursor on row 20 and seven rows the
  // first is row 13.
  int first = screen.row - int(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(Row(screen, first + int(i)), rows[i]) << "summary row " << i;
    // A 0 means that the colour of this row is not checked. Both lists must have the same length,
    // as they share the index.
    if (attrs[i] != 0) {
      // Column 13 holds the first letter of rows indented by 12.
      EXPECT_EQ(screen.At(13, first + int(i)).attr, attrs[i]) << i;
    }
  }
}

TEST_F(QuestionnaireTest, SummaryForOneNode) {
  InstallerRun run = Run(RecordKeys(TypedSetup{}));
  // With one node the summary follows the last question directly and says "file"; with two nodes a
  // blank row comes first and it says "files".
  ExpectSummary(run,
                {Indented(14, "Example:  TRIVIA : TRIVIA"), Indented(12, "Config file will be:"),
                 Indented(12, "C:\\BBS\\TRIVIA\\QZRILL.CFG"), "",
                 Indented(12, "Batch file will be:"), Indented(12, "C:\\BBS\\TRIVIA.BAT"), ""},
                {0, 30, 31, 0, 30, 31, 0});
}

TEST_F(QuestionnaireTest, SummaryForTwoNodesAndWhiteQuestionsAfterIt) {
  TypedSetup t;
  t.nodes = "2";
  t.nodePaths = {"C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};
  t.batch = "QUIZ";
  InstallerRun run = Run(RecordKeys(t));
  ExpectSummary(
      run,
      {Indented(14, "Example:  TRIVIA : QUIZ"), "", Indented(12, "Config files will be:"),
       Indented(12, "C:\\BBS\\TRIVIA\\QZRILL1.CFG"), Indented(12, "C:\\BBS\\TRIVIA\\QZRILL2.CFG"),
       "", Indented(12, "Batch file will be:"), Indented(12, "C:\\BBS\\QUIZ.BAT"), ""},
      {0, 0, 30, 31, 31, 0, 30, 31, 0});
  std::string untilSysop = "<Enter>" + AnswerKeys(t);
  // Cutting the keys just before the sysop's name stops at question 10 while it is still
  // unanswered.
  untilSysop = untilSysop.substr(0, untilSysop.find("Ann Operator"));
  const ScreenModel& screen = run.After(untilSysop);
  EXPECT_EQ(Row(screen, screen.row - 3), Indented(8, "9. What is the name of your BBS?"));
  EXPECT_EQ(Row(screen, screen.row - 2), Indented(11, "Example:  Tallowby BBS  : Tallowby BBS"));
  EXPECT_EQ(Row(screen, screen.row), Indented(8, "10. What is the name of the BBS Sysop?"));
  // The prompt has 39 characters with its final space, so the cursor is in column 48.
  EXPECT_EQ(screen.col, 8 + 39 + 1);
  // Questions before the summary are drawn in attribute 30; from here on they use 31.
  EXPECT_EQ(screen.At(9, screen.row).attr, 31);
}

TEST_F(QuestionnaireTest, ScoreListQuestionsAndTheClosingQuestion) {
  TypedSetup t;
  InstallerRun run = Run(RecordKeys(t));
  // AnswerKeys stops short of the closing key, so this screen still waits for R or D.
  const ScreenModel& screen = run.After("<Enter>" + AnswerKeys(t));
  std::vector<std::string> rows = {
      Indented(6, "11. Enter the Drive:\\Path\\Filename of ANSI Top Scores List:"),
      Indented(6, "Example: C:\\BBS\\BULLET\\SCORES.ANS"),
      Indented(5, "C:\\BBS\\BULLET\\SCORES.ANS"),
      "",
      Indented(6, "12. Enter the Drive:\\Path\\Filename of ASCII Top Scores List:"),
      Indented(6, "Example: C:\\BBS\\BULLET\\SCORES.ASC"),
      Indented(5, "C:\\BBS\\BULLET\\SCORES.ASC"),
      "",
      "",
      Indented(6, "End of info. questions.  Press <R> to Record or <D> to discard."),
  };
  // Here the last listed row is the cursor's own, so one is added, unlike in ExpectSummary: ten
  // rows start nine above the cursor.
  int first = screen.row - int(rows.size()) + 1;
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(Row(screen, first + int(i)), rows[i]) << "row " << i;
  // The closing question has 63 characters and no final space; the cursor follows its full stop in
  // column 70.
  EXPECT_EQ(screen.col, 6 + 63 + 1);
  EXPECT_EQ(screen.At(7, screen.row).attr, 31);
}

// Keys typed at the closing question. The last one decides; those before it must have no effect.
struct ClosingCase {
  std::string keys;
  bool records;
};

// Shows the key names as written in the script.
void PrintTo(const ClosingCase& c, std::ostream* os) {
  *os << "\"" << c.keys << "\"";
}

class ClosingKeyTest : public InstallerTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingKeyTest, OnlyRAndDDecide) {
  const ClosingCase& c = GetParam();
  std::string untilClose = "<Enter>" + AnswerKeys(TypedSetup{});
  // Each outcome needs its own last key: recording ends on a screen that waits for any key, while
  // discarding returns to the welcome screen, which Esc leaves.
  InstallerRun run = Run(untilClose + c.keys + (c.records ? "x" : "<Esc>"));
  EXPECT_EQ(run.outcome.exitCode, 0);
  // No key may be left over, so a key that decided too early, or a missing final wait, would show
  // here.
  EXPECT_EQ(run.keysLeft, 0u);
  EXPECT_EQ(Exists("BBS/TRIVIA/QZRILL.CFG"), c.records);
  EXPECT_EQ(Exists("BBS/TRIVIA.BAT"), c.records);
  // Keys that decide nothing leave the screen as it was.
  size_t from = KeyCount(untilClose);
  // The index of the deciding key, whose snapshot shows the screen before it takes effect. For
  // "x<Enter>1<Esc><Up>r" that is five after the first, so five screens are compared with it; for
  // a lone "R" the loop does nothing.
  size_t deciding = KeyCount(untilClose + c.keys) - 1;
  for (size_t k = from + 1; k <= deciding; ++k)
    EXPECT_EQ(run.screensAtKey[k].cells, run.screensAtKey[from].cells) << "key " << k;
}

// Keys are not tested for 0: Insert's scan code reads as "R", F10's as "D".
INSTANTIATE_TEST_SUITE_P(Keys, ClosingKeyTest,
                         ::testing::Values(ClosingCase{"R", true}, ClosingCase{"r", true},
                                           ClosingCase{"d", false}, ClosingCase{"D", false},
                                           ClosingCase{"<Ins>", true}, ClosingCase{"<F10>", false},
                                           ClosingCase{"x<Enter>1<Esc><Up>r", true}));

}  // namespace
}  // namespace qz::testing

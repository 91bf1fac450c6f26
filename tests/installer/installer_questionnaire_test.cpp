// The setup questionnaire: each question's accepted and rejected answers, the directory
// checks, the summary and the closing choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "installer/dos_paths.h"
#include "support/installer_test_support.h"

namespace qz::testing {
namespace {

// Trailing blanks are dropped, so a prompt that ends in a space compares equal to its text without
// one. Whether that space was written shows only in the cursor column, which the tests check
// separately.
std::string Row(const ScreenModel& screen, int row) {
  return TrimRight(screen.RowBytes(row));
}

using QuestionnaireTest = InstallerTest;

// `typed` is sent as keys and also compared with the configuration file and the screen, so its
// blanks and signs count.
struct NumberCase {
  std::string typed;
  bool accepted;
};

// googletest finds this by argument lookup when it describes a parameter. The quotes make leading
// and trailing blanks visible, which tells "  7" from "7 " in a failure.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << "\"" << c.typed << "\"";
}

// Question 1 takes 1 to 100 and keeps the text as typed; anything else is asked again with
// the message indented by 17.
class GamesPerDayTest : public InstallerTest, public ::testing::WithParamInterface<NumberCase> {};

// Each case types its answer at question 1 and checks two results: the text that reaches the
// configuration file, and the screen right after the answer's Enter. A refused answer is followed
// by 5, so that the run still reaches its end and writes a file to look at.
TEST_P(GamesPerDayTest, AcceptsOnlyOneToOneHundred) {
  const NumberCase& c = GetParam();
  TypedSetup t;
  t.games = c.accepted ? c.typed : c.typed + "<Enter>5";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  // The fourth line holds the answer as text, not as a number written anew: "$64" and "  7" must
  // come back with their sign and blanks.
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(3), c.accepted ? c.typed : "5");
  // The leading Enter comes before the first question's answer. The prefix stops at the Enter that
  // ends the case's own answer, so the screen is the one standing before the fallback 5 is typed.
  const ScreenModel& next = run.After("<Enter>" + c.typed + "<Enter>");
  if (c.accepted) {
    EXPECT_EQ(Row(next, next.row),
              Indented(12, "Valid range is 1 - 500 :"));  // question 2 comes next
  } else {
    // The refused answer stays on its row and the message goes below it. The expected text is
    // trimmed too, since typed answers such as "7 " or "" leave blanks at its end that Row() takes
    // off the screen's side.
    EXPECT_EQ(Row(next, next.row - 1),
              TrimRight(Indented(12, "Valid range is 1 - 100 : " + c.typed)));
    EXPECT_EQ(Row(next, next.row), Indented(17, "Invalid number. Try again :"));
    // Columns count from 1. The indent is 17 and the message 27 characters plus one space, 28, so
    // 45 cells are filled and the cursor stands in column 46.
    EXPECT_EQ(next.col, 17 + 28 + 1);
  }
}

// A leading $ marks hexadecimal: $64 is 100, the highest accepted value, and $65 is 101, the first
// one too high. Blanks and a plus sign may stand before the digits, but a blank after them makes
// the answer invalid.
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

class MinutesTest : public InstallerTest, public ::testing::WithParamInterface<NumberCase> {};

// Question 2 is tested as question 1 is, with its own upper limit of 500, its own message indent
// of 16 and the fifth configuration line. 45 is the good answer that follows a refused one.
TEST_P(MinutesTest, AcceptsOnlyOneToFiveHundred) {
  const NumberCase& c = GetParam();
  TypedSetup t;
  t.minutes = c.accepted ? c.typed : c.typed + "<Enter>45";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(4), c.accepted ? c.typed : "45");
  // The prefix has to pass question 1 first, and 10 is the answer TypedSetup gives there unless a
  // test changes it. If that default changes, this key text no longer matches what was typed.
  const ScreenModel& next = run.After("<Enter>10<Enter>" + c.typed + "<Enter>");
  if (!c.accepted) {
    EXPECT_EQ(Row(next, next.row), Indented(16, "Invalid number. Try again :"));
    EXPECT_EQ(next.col, 16 + 28 + 1);
  }
}

// "1e2" would be 100 and in range if exponents were read; it is refused because the text is no
// whole number in this notation.
INSTANTIATE_TEST_SUITE_P(Answers, MinutesTest,
                         ::testing::Values(NumberCase{"500", true}, NumberCase{" 1", true},
                                           NumberCase{"501", false}, NumberCase{"0", false},
                                           NumberCase{"1e2", false}));

class NodeCountTest : public InstallerTest, public ::testing::WithParamInterface<std::string> {};

// Unlike the two number questions before it, this one shows no message on a bad answer. The old
// prompt with its answer stays, a blank row follows, and the prompt is written again.
TEST_P(NodeCountTest, RejectedAnswersBringBackABlankRowAndThePrompt) {
  const std::string& typed = GetParam();
  TypedSetup t;
  // The answer 1 after the refused one makes this a run for a single node, whose configuration
  // file is QZRILL.CFG without a number.
  t.nodes = typed + "<Enter>1";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(Exists("BBS/TRIVIA/QZRILL.CFG"));
  const ScreenModel& next = run.After("<Enter>10<Enter>30<Enter>" + typed + "<Enter>");
  std::string prompt = Indented(8, "3.  How many Nodes are you running? (1-4) : ");
  EXPECT_EQ(Row(next, next.row - 2), TrimRight(prompt + typed));
  EXPECT_EQ(Row(next, next.row - 1), "");
  EXPECT_EQ(Row(next, next.row), TrimRight(prompt));
  // `prompt` keeps its closing space here, so its length plus one is the column where typing
  // starts. The row comparison above cannot see that space.
  EXPECT_EQ(next.col, int(prompt.size()) + 1);
}

// "123" is read as its first two characters, 12.
INSTANTIATE_TEST_SUITE_P(Answers, NodeCountTest, ::testing::Values("0", "5", "x", "", "123", "-1"));

// The first node's answer is refused once and then given again, so three typed paths serve two
// nodes. The test follows the failure message, the repeated question, the second node's question
// and the first line of both configuration files.
TEST_F(QuestionnaireTest, NodeDirectoriesAreAskedUntilEachExists) {
  TypedSetup t;
  t.nodes = "2";
  // A missing one is named as typed; the others are found without regard to case, with
  // either separator and a trailing backslash.
  t.nodePaths = {"C:\\NOPE\\", "c:\\bbs\\node1\\", "C:/BBS/Node2"};
  // The same keys up to the Enter after the missing directory; the later prefixes are built by
  // adding to this one. The backslashes are doubled for C++ only, so one of each pair is typed.
  std::string untilMissing = "<Enter>10<Enter>30<Enter>2<Enter>C:\\NOPE\\<Enter>";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);

  // The first pause after the introduction is the failure's.
  ASSERT_GE(run.delays.size(), 2u);
  EXPECT_EQ(run.delays[1], 1500);
  const ScreenModel& failed = run.screensAtDelay[1];
  // The cursor is already on the row below the message when the pause begins, hence the row above
  // it. The path keeps its trailing backslash here, whereas the BBS and door directory questions
  // name it without one.
  EXPECT_EQ(Row(failed, failed.row - 1),
            "The directory C:\\NOPE\\ does not exist. Please Try again.");

  // A refusal repeats the whole question, led by a blank row, and not just its last line. The
  // offsets count back from the cursor's row because the absolute row depends on how far the
  // screen has scrolled.
  const ScreenModel& again = run.After(untilMissing);
  EXPECT_EQ(Row(again, again.row - 3), "");
  EXPECT_EQ(Row(again, again.row - 2), Indented(8, "4a.  Enter The Drive:\\path to Node 1"));
  EXPECT_EQ(Row(again, again.row - 1), Indented(12, "DO NOT USE A TRAILING BACKSLASH!"));
  EXPECT_EQ(Row(again, again.row), Indented(12, "Example: D:\\BBS\\NODE1 :"));
  const ScreenModel& second = run.After(untilMissing + "c:\\bbs\\node1\\<Enter>");
  // The number stays 4a for the second node; only the node number in the text and in the example
  // moves on.
  EXPECT_EQ(Row(second, second.row - 2), Indented(8, "4a.  Enter The Drive:\\path to Node 2"));
  EXPECT_EQ(Row(second, second.row), Indented(12, "Example: D:\\BBS\\NODE2 :"));

  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL1.CFG")).at(0), "c:\\bbs\\node1\\");
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL2.CFG")).at(0), "C:\\BBS\\Node2\\");
}

// This question reads single keys without Enter. "x" counts as one rejected key and F1 as two, so
// three blocks are added to the first one before the 2 is taken.
TEST_F(QuestionnaireTest, DropFileKeysOtherThanOneToThreeRedrawTheBlock) {
  TypedSetup t;
  t.drop = "x<F1>2";
  std::string beforeDrop = "<Enter>10<Enter>30<Enter>1<Enter>";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(1), "DORINFO1.DEF");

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
    // Whatever number of blocks came before, the cursor rests on the last row of the newest one,
    // so its six rows are at offsets -5 to 0.
    const ScreenModel& screen = run.After(prefix);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(Row(screen, screen.row - 5 + i), block[i]) << prefix << " row " << i;
  }
  const ScreenModel& repeated = run.After(beforeDrop + "x");
  // The row above the new block's blank row is still the old key prompt, without an "x" after it:
  // a rejected key is not echoed.
  EXPECT_EQ(Row(repeated, repeated.row - 6), block[5]);

  // The accepted digit is echoed in white on the key prompt's row; then a blank row, and
  // question 6 after another.
  const ScreenModel& next = run.After(beforeDrop + "x<F1>2");
  // Below the key prompt come two blank rows and then three rows of question 6, with the cursor on
  // the last of them. That makes five rows between the two.
  int pressRow = next.row - 5;
  EXPECT_EQ(Row(next, pressRow), Indented(16, "Press 1, 2 or 3") + "       2");
  // The indent of 16, the prompt's 15 characters and seven blanks fill 38 columns, so the digit is
  // in column 39. Column 17 holds the prompt's first letter, which keeps its own color 30.
  EXPECT_EQ(next.At(39, pressRow).attr, 31);
  EXPECT_EQ(next.At(17, pressRow).attr, 30);
  EXPECT_EQ(Row(next, pressRow + 1), "");
  EXPECT_EQ(Row(next, pressRow + 2), "");
  EXPECT_EQ(Row(next, pressRow + 3),
            Indented(8, "6.  Enter the Drive:\\path that your Quizzarillovanta DOOR"));
  EXPECT_EQ(next.At(9, pressRow + 3).attr, 30);
}

// An empty `line1` is what marks a case as refused, so an accepted case must give its expected
// line. `shown` matters for refused cases alone.
struct DirectoryCase {
  std::string typed;
  std::string line1;  // configuration line 1 when accepted; empty when refused
  std::string shown;  // the path the failure message names
};

void PrintTo(const DirectoryCase& c, std::ostream* os) {
  *os << "\"" << c.typed << "\"";
}

class BbsDirectoryTest : public InstallerTest,
                         public ::testing::WithParamInterface<DirectoryCase> {};

// The answer is made absolute before it is stored or named in a failure: "nope\" at the root of C:
// is reported as "C:\nope". An empty answer stays empty, which leaves two blanks in a row in the
// message.
TEST_P(BbsDirectoryTest, StoresTheAbsolutePathOrAsksAgain) {
  const DirectoryCase& c = GetParam();
  bool accepted = !c.line1.empty();
  // One case names this file. The name exists then, so the refusal shows that being there is not
  // enough and that it has to be a directory.
  drive.Write("BBS/README.TXT", "not a directory");
  TypedSetup t;
  t.bbsDir = accepted ? c.typed : c.typed + "<Enter>C:\\BBS";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  // With one node and the first drop file, line 1 is the BBS directory and a backslash.
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(0), accepted ? c.line1 : "C:\\BBS\\");
  if (!accepted) {
    ASSERT_GE(run.delays.size(), 2u);
    EXPECT_EQ(run.delays[1], 1500);
    const ScreenModel& failed = run.screensAtDelay[1];
    // The prompt with the refused answer stays one row above the message. An empty answer leaves
    // the prompt's trailing space at the end, so the expected row is trimmed.
    EXPECT_EQ(Row(failed, failed.row - 2),
              TrimRight(Indented(12, "Example: C:\\BBS  : " + c.typed)));
    EXPECT_EQ(Row(failed, failed.row - 1),
              "The directory " + c.shown + " does not exist. Please Try again.");
  }
}

// The current directory is the root of C:.
INSTANTIATE_TEST_SUITE_P(
    Answers, BbsDirectoryTest,
    ::testing::Values(DirectoryCase{"C:\\BBS\\", "C:\\BBS\\", ""},
                      DirectoryCase{"c:\\bbs", "c:\\bbs\\", ""}, DirectoryCase{"\\", "C:\\", ""},
                      DirectoryCase{"C:", "C:\\", ""}, DirectoryCase{"\\BBS", "C:\\BBS\\", ""},
                      DirectoryCase{"bbs/bullet\\", "C:\\bbs\\bullet\\", ""},
                      DirectoryCase{"C:\\BBS\\BULLET\\..\\..\\..\\BBS", "C:\\BBS\\", ""},
                      DirectoryCase{"C:\\BBS\\\\", "C:\\BBS\\", ""},
                      // An empty answer is no directory, not the current one.
                      DirectoryCase{"", "", ""}, DirectoryCase{"C:\\NOPE\\", "", "C:\\NOPE"},
                      DirectoryCase{"nope\\", "", "C:\\nope"},
                      DirectoryCase{"D:\\BBS", "", "D:\\BBS"},
                      DirectoryCase{"C:\\BBS\\README.TXT", "", "C:\\BBS\\README.TXT"}));

// A node directory answer with drive C: mapped to the test's directory, and with no --drive
// at all, where C: is the host's root. In typed answers "{T}" stands for the host path of
// the test's directory below C:'s root, in expected lines for its DOS form: nothing at all
// when C: is mapped there. The current directory is C:{T}\BBS.
struct NodeDirCase {
  // `typed` goes through Typed(), the three lines after it through Expected(). `driveLine` and
  // `dirLine` are the batch file's two lines for changing to the node's drive and directory,
  // `line1` the first line of QZRILL1.CFG.
  std::string typed;
  std::string driveLine;  // empty when refused
  std::string dirLine;
  std::string line1;
  // Left empty, the message expected for a refused case is built from the typed path, as for a
  // missing directory.
  std::string refusal = "";  // when refused otherwise than as a missing directory
};

void PrintTo(const NodeDirCase& c, std::ostream* os) {
  *os << "\"" << c.typed << "\"";
}

// The tuple's first part is true when C: is mapped to the test's directory and false for the
// default drive map. The second is the answer to type.
class NodeDirectoryTest : public InstallerTest,
                          public ::testing::WithParamInterface<std::tuple<bool, NodeDirCase>> {
 protected:
  // The base class runs first, so the changes made here to `options` are the ones the run sees.
  // With the default map the two places are worked out from the temporary directory; with C:
  // mapped they stay empty and "{T}" disappears from the texts.
  void SetUp() override {
    InstallerTest::SetUp();
    // A star, a blank and an ampersand are legal in a POSIX file name. Since the directory really
    // exists, its refusal must come from the check of the name and not from a failed lookup.
    MakeDir("BBS/DEL *.* &");
    if (!std::get<0>(GetParam())) {
      options.drives = DefaultDriveMap();
      // Links in the temporary directory's own path are resolved first, so the place used in the
      // expected lines is the real one below the host's root.
      hostPlace_ = std::filesystem::canonical(drive.Path()).string();
      dosPlace_ = hostPlace_;
      std::replace(dosPlace_.begin(), dosPlace_.end(), '/', '\\');
      std::string absolute;
      // Forty characters leave room below the limit of 56 for a full directory path:
      // "\BBS\TRIVIA\" adds 12, which makes 52. A part that is no DOS name would have the
      // directory answers refused for a reason no case is about, so such hosts skip the test.
      if (!AbsoluteDosPath(options.drives, dosPlace_, absolute) || absolute.size() > 40 ||
          !FirstBadDosName(absolute).empty())
        GTEST_SKIP() << "the temporary directory " << hostPlace_ << " has no short DOS form";
    }
    // This has to follow the assignment of the default map, which replaces the whole of
    // `options.drives` and would discard a current directory set earlier.
    options.drives.hostCurrentDir = drive.File("BBS");
  }
  // Typed() puts in the host's spelling with slashes and Expected() the DOS one with backslashes.
  // For a place /tmp/x, "C:{T}\BBS" is typed as "C:/tmp/x\BBS" and expected as "C:\tmp\x\BBS", so
  // mixed separators are tested as well.
  std::string Typed(std::string text) const { return Replace(text, hostPlace_); }
  std::string Expected(std::string text) const { return Replace(text, dosPlace_); }

 private:
  // Replaces the first "{T}" alone, which is enough as no text in the table has two. A text
  // without one, such as "NODE1", comes back unchanged.
  static std::string Replace(std::string text, const std::string& place) {
    size_t at = text.find("{T}");
    return at == std::string::npos ? text : text.replace(at, 3, place);
  }
  std::string hostPlace_, dosPlace_;
};

// Runs a two-node setup in which node 1's directory is the case's answer, then compares node 1's
// lines in the batch file and in QZRILL1.CFG. A refused answer is followed by NODE1, so the run
// still completes.
TEST_P(NodeDirectoryTest, BatchLinesAndConfigurationLineOne) {
  const NodeDirCase& c = std::get<1>(GetParam());
  bool accepted = !c.driveLine.empty();
  std::string typed = Typed(c.typed);
  TypedSetup t;
  t.nodes = "2";
  t.doorDir = Typed("C:{T}\\BBS\\TRIVIA");
  t.bbsDir = Typed("C:{T}\\BBS");
  t.nodePaths = {accepted ? typed : typed + "<Enter>" + Typed("C:{T}\\BBS\\NODE1"),
                 Typed("C:{T}\\BBS\\NODE2")};
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0) << typed;

  std::vector<std::string> batch = SplitCrLfLines(Read("BBS/TRIVIA.BAT"));
  // Both sizes are asserted before any indexing, because operator[] on a vector does not check its
  // range. A batch file for two nodes has 17 lines, against 7 for one node.
  ASSERT_EQ(batch.size(), 17u);
  std::vector<std::string> line1 = SplitCrLfLines(Read("BBS/TRIVIA/QZRILL1.CFG"));
  ASSERT_EQ(line1.size(), 25u);
  // The third and fourth lines change to the door's drive and directory. They use no case data and
  // must come out the same whatever was answered for node 1.
  EXPECT_EQ(batch[2], "C:\\");
  EXPECT_EQ(batch[3], Expected("CD{T}\\BBS\\TRIVIA"));
  if (accepted) {
    EXPECT_EQ(batch[9], Expected(c.driveLine));
    EXPECT_EQ(batch[10], Expected(c.dirLine));
    EXPECT_EQ(line1[0], Expected(c.line1));
  } else {
    // After a refusal the lines must carry the second answer, which shows that nothing of the
    // refused one was kept.
    EXPECT_EQ(batch[10], Expected("CD{T}\\BBS\\NODE1"));
    ASSERT_GE(run.delays.size(), 2u);
    const ScreenModel& failed = run.screensAtDelay[1];
    EXPECT_EQ(Row(failed, failed.row - 1),
              c.refusal.empty() ? "The directory " + typed + " does not exist. Please Try again."
                                : c.refusal);
  }
  EXPECT_EQ(batch[15], Expected("CD{T}\\BBS\\NODE2"));
}

// With the current directory C:{T}\BBS, "..\BBS\.\NODE3\" goes up to {T}, down to BBS, stays there
// for "." and ends in NODE3. "BBS\NODE1" would mean {T}\BBS\BBS\NODE1, which does not exist. A
// bare "C:" is the drive's current directory, not its root.
const NodeDirCase kNodeDirCases[] = {
    {"C:{T}\\BBS\\NODE1", "C:\\", "CD{T}\\BBS\\NODE1", "C:{T}\\BBS\\NODE1\\"},
    // The typed case stays; separators become backslashes and a trailing one goes.
    {"c:{T}/bbs/node1/", "c:\\", "CD{T}\\bbs\\node1", "c:{T}\\bbs\\node1\\"},
    {"{T}/BBS/NODE1", "C:\\", "CD{T}\\BBS\\NODE1", "C:{T}\\BBS\\NODE1\\"},
    // Relative answers start at the current directory.
    {"NODE1", "C:\\", "CD{T}\\BBS\\NODE1", "C:{T}\\BBS\\NODE1\\"},
    {"..\\BBS\\.\\NODE3\\", "C:\\", "CD{T}\\BBS\\NODE3", "C:{T}\\BBS\\NODE3\\"},
    {"C:", "C:\\", "CD{T}\\BBS", "C:{T}\\BBS\\"},
    // ".." stops at the root of the drive; a lone backslash is that root.
    {"C:{T}\\BBS\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..", "C:\\", "CD\\", "C:\\"},
    {"\\", "C:\\", "CD\\", "C:\\"},
    {"", "", "", ""},
    {"C:{T}\\BBS\\NOPE", "", "", ""},
    {"BBS\\NODE1", "", "", ""},
    {"D:{T}\\BBS\\NODE1", "", "", ""},
    // The directory exists on the host, but no DOS name can hold it.
    {"DEL *.* &", "", "", "",
     "DEL *.* & is no DOS 8.3 name (or a device, or %). Please Try again."},
};

// Combine pairs the one boolean with each entry of the table, so both suites run the same answers
// and differ in the drive map alone.
INSTANTIATE_TEST_SUITE_P(DriveMapped, NodeDirectoryTest,
                         ::testing::Combine(::testing::Values(true),
                                            ::testing::ValuesIn(kNodeDirCases)));
INSTANTIATE_TEST_SUITE_P(NoDriveOption, NodeDirectoryTest,
                         ::testing::Combine(::testing::Values(false),
                                            ::testing::ValuesIn(kNodeDirCases)));

// The limit applies to the path after it is made absolute, not to what was typed. The target
// directory exists, so its length is the one thing left to refuse it for.
TEST_F(QuestionnaireTest, AbsolutePathLongerThanTheAnswerIsAskedAgain) {
  std::string here = "BBS";
  for (const char* part :
       {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF"}) {
    here += "/" + std::string(part);
    MakeDir(here);
  }
  // "C:\BBS" and five parts of nine characters, backslash included, make 51; one more backslash
  // and the eight typed letters make 60, over the limit of 56.
  options.drives.hostCurrentDir = drive.File("BBS/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE");
  TypedSetup t;
  // 8 characters fit the answer; "C:\BBS\AAAAAAAA\...\EEEEEEEE\" and those 8 do not.
  t.bbsDir = "FFFFFFFF<Enter>C:\\BBS";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  ASSERT_GE(run.delays.size(), 2u);
  const ScreenModel& failed = run.screensAtDelay[1];
  EXPECT_EQ(Row(failed, failed.row - 1),
            "That directory's full path is longer than 56 characters. Please Try again.");
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(0), "C:\\BBS\\");
}

// A missing door directory is asked for again and not created: the drive's root must still hold
// BBS and nothing else.
TEST_F(QuestionnaireTest, DoorDirectoryFailureNamesThePathWithoutItsBackslash) {
  TypedSetup t;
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
  // The line ending is part of the search text, so a trailing backslash left on the directory
  // would make it fail.
  EXPECT_NE(Read("BBS/TRIVIA.BAT").find("CD\\bbs\\trivia\r\n"), std::string::npos);
}

// Enter alone is not taken as the current directory, which here exists and would otherwise pass.
// The message then has two blanks where the path would stand.
TEST_F(QuestionnaireTest, EmptyDoorDirectoryIsAskedAgain) {
  TypedSetup t;
  t.doorDir = "<Enter>C:\\BBS\\TRIVIA";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  ASSERT_GE(run.delays.size(), 2u);
  const ScreenModel& failed = run.screensAtDelay[1];
  EXPECT_EQ(Row(failed, failed.row - 1), "The directory  does not exist. Please Try again.");
  EXPECT_EQ(drive.List(), (std::vector<std::string>{"BBS"}));
  EXPECT_TRUE(Exists("BBS/TRIVIA/QZRILL.CFG"));
}

struct BatchNameCase {
  std::string typed;
  std::string refusal;  // the row that refuses it; empty when accepted
};

void PrintTo(const BatchNameCase& c, std::ostream* os) {
  *os << "\"" << c.typed << "\"";
}

// One text serves the cases refused for length or for a character; device names get a message of
// their own. The doubled backslash and the escaped quote are C++ spelling, and the screen shows
// one of each.
const std::string kNotAFileName =
    "A batch file name is 1 to 8 characters, with no dot, space or \\/:*?\"<>|+,;=[]%";

class BatchNameTest : public InstallerTest, public ::testing::WithParamInterface<BatchNameCase> {};

// An accepted name must give exactly one new file in the BBS directory. A refused one must bring
// its message, a blank row and question 8 again, after which TRIVIA is used.
TEST_P(BatchNameTest, OnlyPlainDosFileNames) {
  const BatchNameCase& c = GetParam();
  bool accepted = c.refusal.empty();
  TypedSetup t;
  t.batch = accepted ? c.typed : c.typed + "<Enter>TRIVIA";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  std::string written = (accepted ? c.typed : "TRIVIA") + ".BAT";
  EXPECT_EQ(SplitCrLfLines(Read("BBS/" + written)).size(), 7u);
  // Nothing else lands beside or above the BBS directory.
  EXPECT_EQ(drive.List(), (std::vector<std::string>{"BBS"}));
  // The directories that stand below BBS plus the one batch file. No backup appears, since there
  // was no earlier batch file to keep. Sorting is needed because the written name may belong
  // anywhere: "$QZ~1&.BAT" comes first and "trivia.BAT" last.
  std::vector<std::string> expected = {"BULLET", "NODE1",  "NODE2", "NODE3",
                                       "NODE4",  "TRIVIA", written};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(drive.File("BBS")), expected);
  if (accepted) return;
  std::string untilName = "<Enter>" + AnswerKeys(t);
  // Cuts the keys just before the second, good answer. The start of the BBS name is part of the
  // search text because "TRIVIA<Enter>" alone could already match at the end of the door
  // directory's answer.
  untilName = untilName.substr(0, untilName.find("TRIVIA<Enter>Tallowby"));
  const ScreenModel& again = run.After(untilName);
  EXPECT_EQ(Row(again, again.row - 6), TrimRight(Indented(14, "Example:  TRIVIA : " + c.typed)));
  EXPECT_EQ(Row(again, again.row - 5), c.refusal);
  EXPECT_EQ(Row(again, again.row - 4), "");
  EXPECT_EQ(Row(again, again.row - 3),
            Indented(8, "8.  What is the name of the BATCH file that you will use"));
  EXPECT_EQ(Row(again, again.row), Indented(14, "Example:  TRIVIA :"));
  ASSERT_GE(run.delays.size(), 2u);
  EXPECT_EQ(run.delays[1], 1500);
}

// Eight characters pass and nine do not. Device names are recognized in any case and repeated as
// typed. In "TR\x8BVIA" the escape ends at 8B because V is no hexadecimal digit; a letter from A
// to F there would be read into it.
INSTANTIATE_TEST_SUITE_P(
    Names, BatchNameTest,
    ::testing::Values(BatchNameCase{"QUIZ", ""}, BatchNameCase{"trivia", ""},
                      BatchNameCase{"Q", ""}, BatchNameCase{"12345678", ""},
                      BatchNameCase{"$QZ~1&", ""}, BatchNameCase{"", kNotAFileName},
                      BatchNameCase{"..\\..\\..\\x", kNotAFileName},
                      BatchNameCase{"TRIVIA.BAT", kNotAFileName},
                      BatchNameCase{"123456789", kNotAFileName},
                      BatchNameCase{"MY DOOR", kNotAFileName}, BatchNameCase{"A*", kNotAFileName},
                      BatchNameCase{"C:X", kNotAFileName}, BatchNameCase{"A/B", kNotAFileName},
                      BatchNameCase{"A\"B", kNotAFileName}, BatchNameCase{"A>B", kNotAFileName},
                      BatchNameCase{"A;B", kNotAFileName},
                      BatchNameCase{"CON", "CON is the name of a DOS device. Please Try again."},
                      BatchNameCase{"nul", "nul is the name of a DOS device. Please Try again."},
                      BatchNameCase{"Lpt1", "Lpt1 is the name of a DOS device. Please Try again."},
                      // A shell expands %1; DOS with more ports opens COM5; a byte past ASCII has
                      // no one spelling on the host.
                      BatchNameCase{"%1", kNotAFileName}, BatchNameCase{"A%B", kNotAFileName},
                      BatchNameCase{"COM5", "COM5 is the name of a DOS device. Please Try again."},
                      BatchNameCase{"LPT9", "LPT9 is the name of a DOS device. Please Try again."},
                      BatchNameCase{"TR\x8BVIA", kNotAFileName}));

// Directory answers whose parts a DOS shell or the BBS would misread, each refused by name
// even though the host has the directory.
struct DosNameCase {
  // `typed` is the whole answer and `badPart` its last part, which is both the directory to create
  // and the name the message must give.
  std::string typed;
  std::string badPart;
};

void PrintTo(const DosNameCase& c, std::ostream* os) {
  *os << "\"" << c.typed << "\"";
}

class DosNameTest : public InstallerTest, public ::testing::WithParamInterface<DosNameCase> {};

TEST_P(DosNameTest, DirectoryPartsMustBeDosNames) {
  const DosNameCase& c = GetParam();
  // The directory is made on the host first. Without it the answer would be refused as missing and
  // the rule for names would not be tested.
  std::filesystem::create_directories(drive.File("BBS/" + c.badPart));
  TypedSetup t;
  t.bbsDir = c.typed + "<Enter>C:\\BBS";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  ASSERT_GE(run.delays.size(), 2u);
  const ScreenModel& failed = run.screensAtDelay[1];
  EXPECT_EQ(Row(failed, failed.row - 1),
            c.badPart + " is no DOS 8.3 name (or a device, or %). Please Try again.");
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(0), "C:\\BBS\\");
}

// The device name counts with an extension too, as "con.txt" shows. "NODE.LONG" has four
// characters after the dot where three are allowed, and "NODE." has a dot with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Names, DosNameTest,
    ::testing::Values(DosNameCase{"C:\\BBS\\BBS%1X", "BBS%1X"}, DosNameCase{"C:\\BBS\\CON", "CON"},
                      DosNameCase{"C:\\BBS\\con.txt", "con.txt"},
                      DosNameCase{"C:\\BBS\\VERYLONGDIRECTORYNAME", "VERYLONGDIRECTORYNAME"},
                      DosNameCase{"C:\\BBS\\DIR.WITH.DOTS", "DIR.WITH.DOTS"},
                      DosNameCase{"C:\\BBS\\NODE.LONG", "NODE.LONG"},
                      DosNameCase{"C:\\BBS\\NODE.", "NODE."},
                      DosNameCase{"C:\\BBS\\TR\x8BVIA", "TR\x8BVIA"}));

// This rule allows an extension, which the batch name question does not. A device is matched by
// the whole name before the dot: "LPT3.TXT" and "aux.dat" are refused, while "CONX" and "COM10"
// merely begin like one and pass.
TEST(DosFileName, EightThreeAsciiAndNoDevice) {
  for (const char* good :
       {"A", "TRIVIA", "12345678", "NODE1.BAK", "$QZ~1&", "A.B", "COM10", "CONX"})
    EXPECT_TRUE(IsDosFileName(good)) << good;
  for (const char* bad : {"", "123456789", ".BAK", "A.", "A.BCDE", "A.B.C", "A%", "PRN", "aux.dat",
                          "COM1", "LPT3.TXT", "CLOCK$", "A B", "\x8B"})
    EXPECT_FALSE(IsDosFileName(bad)) << bad;
}

TEST_F(QuestionnaireTest, AnAnswerLongerThanTheLineIsRefusedNotCut) {
  // 60 characters whose first 56 name an existing directory: cut, they would be taken.
  std::string parent = "C:\\BBS", host = "BBS";
  // The DOS path and the host path grow side by side, and each level is created before the next
  // one is put below it.
  for (const char* part : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFF"}) {
    parent += "\\" + std::string(part);
    host += "/" + std::string(part);
    MakeDir(host);
  }
  // "C:\BBS" is 6, five parts of 9 make 51 and "\FFF" makes 55. With the next backslash that is
  // 56, so cutting the answer there would leave an existing directory. Changed part names that
  // break this sum stop the test here.
  ASSERT_EQ(parent.size(), 55u);
  TypedSetup t;
  t.doorDir = parent + "\\ABCD<Enter>C:\\BBS\\TRIVIA";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  ASSERT_GE(run.delays.size(), 2u);
  const ScreenModel& failed = run.screensAtDelay[1];
  EXPECT_EQ(Row(failed, failed.row - 1),
            "That directory's full path is longer than 56 characters. Please Try again.");
  EXPECT_TRUE(Exists("BBS/TRIVIA/QZRILL.CFG"));
}

// A path in the host's form gets an extra row of advice above the usual failure message.
TEST_F(QuestionnaireTest, AHostPathUnderMappedDrivesIsToldDosPathsAreExpected) {
  TypedSetup t;
  t.doorDir = drive.File("BBS/TRIVIA") + "<Enter>C:\\BBS\\TRIVIA";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  ASSERT_GE(run.delays.size(), 2u);
  const ScreenModel& failed = run.screensAtDelay[1];
  EXPECT_EQ(Row(failed, failed.row - 2), "DOS paths such as C:\\BBS\\NODE1 are expected here.");
  // rfind with position 0 tests whether the row begins with this text. The rest is left open
  // because the temporary directory's path differs from run to run.
  EXPECT_EQ(Row(failed, failed.row - 1).rfind("The directory ", 0), 0u);
}

// A link is judged by where it ends. One that leaves the mapped directory is refused with a
// message of its own, while one to a target that is not there counts as a missing directory.
TEST_F(QuestionnaireTest, ALinkOutOfTheMappedDriveIsRefusedAsLeadingOutside) {
  TempDir outside;
  std::filesystem::create_directory_symlink(outside.Path(), drive.File("BBS/ESCAPE"));
  // One to a directory that is not there does not exist at all.
  std::filesystem::create_directory_symlink(outside.File("GONE"), drive.File("BBS/GONE"));
  TypedSetup t;
  t.nodes = "2";
  t.nodePaths = {"C:\\BBS\\ESCAPE\\<Enter>C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};
  // Both links are tried at the door question before the good answer, so this one run yields three
  // refusals: one from the node question and two from here.
  t.doorDir = "C:\\BBS\\ESCAPE<Enter>C:\\BBS\\GONE<Enter>C:\\BBS\\TRIVIA";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  // The node question names the path as typed.
  std::vector<std::string> refusals;
  // The screens of all pauses are searched, since other steps pause too. Pauses whose row above
  // the cursor does not begin with these words are passed over.
  for (const ScreenModel& screen : run.screensAtDelay)
    if (Row(screen, screen.row - 1).rfind("The directory ", 0) == 0)
      refusals.push_back(Row(screen, screen.row - 1));
  // The order is that of the questions: node directories are asked for before the door directory.
  EXPECT_EQ(refusals,
            (std::vector<std::string>{
                "The directory C:\\BBS\\ESCAPE\\ leads outside drive C:. Please Try again.",
                "The directory C:\\BBS\\ESCAPE leads outside drive C:. Please Try again.",
                "The directory C:\\BBS\\GONE does not exist. Please Try again."}));
  // The directory the link leads to must still be empty, so nothing was written through the link
  // before it was refused.
  EXPECT_EQ(outside.List(), std::vector<std::string>{});
  EXPECT_TRUE(Exists("BBS/TRIVIA/QZRILL1.CFG"));
}

// `nodes` matters because it decides the configuration files' names and with them the names of
// their backups.
struct BackupClashCase {
  std::string nodes;
  std::string name;
  bool refused;
};

void PrintTo(const BackupClashCase& c, std::ostream* os) {
  *os << c.nodes << " node(s), \"" << c.name << "\"";
}

class BackupClashTest : public InstallerTest,
                        public ::testing::WithParamInterface<BackupClashCase> {};

// With the batch file in the door directory, its backup must not take the name of a
// configuration file's backup or of the uploads' backup.
TEST_P(BackupClashTest, BatchNameWhoseBackupIsTakenInTheDoorDirectory) {
  const BackupClashCase& c = GetParam();
  TypedSetup t;
  t.nodes = c.nodes;
  if (c.nodes == "2") t.nodePaths = {"C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};
  // The door directory in another spelling, with lower case and slashes. The clash has to be found
  // although the two texts differ.
  t.bbsDir = "c:/bbs/trivia";
  t.batch = c.refused ? c.name + "<Enter>TRIVIA" : c.name;
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(Exists("BBS/TRIVIA/" + (c.refused ? std::string("TRIVIA") : c.name) + ".BAT"));
  if (!c.refused) return;
  ASSERT_GE(run.delays.size(), 2u);
  const ScreenModel& failed = run.screensAtDelay[1];
  // The message builds the backup's name from the typed text, so "qzrill" is reported as
  // "qzrill.BAK" although it clashes with QZRILL.BAK.
  std::string backup = c.name + ".BAK";
  EXPECT_EQ(Row(failed, failed.row - 1),
            "The backup " + backup + " would replace the door's own. Please Try again.");
}

INSTANTIATE_TEST_SUITE_P(Names, BackupClashTest,
                         ::testing::Values(BackupClashCase{"1", "QZRILL", true},
                                           BackupClashCase{"1", "qzrill", true},
                                           BackupClashCase{"1", "UPLOAD", true},
                                           BackupClashCase{"1", "QZRILL1", false},
                                           BackupClashCase{"2", "QZRILL2", true},
                                           BackupClashCase{"2", "QZRILL", false}));

// The batch file goes to C:\BBS and the configuration to C:\BBS\TRIVIA. Their backups would have
// the same name but in different directories, so the name is accepted at once.
TEST_F(QuestionnaireTest, BatchNamesOfConfigurationFilesElsewhereAreFine) {
  TypedSetup t;
  t.batch = "QZRILL";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(Exists("BBS/QZRILL.BAT"));
}

// The summary as it stands at its pause: `rows` end on the blank row above the cursor.
void ExpectSummary(const InstallerRun& run, const std::vector<std::string>& rows,
                   const std::vector<uint8_t>& attrs) {
  // The summary is found by its pause of 500 and not by an index, as refused answers add pauses of
  // 1500 before it. If there is none, the assertion ends this helper before the screen list is
  // read out of range.
  size_t pause = 0;
  while (pause < run.delays.size() && run.delays[pause] != 500) ++pause;
  ASSERT_LT(pause, run.delays.size());
  const ScreenModel& screen = run.screensAtDelay[pause];
  EXPECT_EQ(screen.col, 1);
  // With seven rows and the cursor on row 20, the summary covers rows 13 to 19. `attrs` needs one
  // entry for each row; 0 leaves the color unchecked, and otherwise column 13 is read, the first
  // one after the indent of 12.
  int first = screen.row - int(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(Row(screen, first + int(i)), rows[i]) << "summary row " << i;
    if (attrs[i] != 0) {
      EXPECT_EQ(screen.At(13, first + int(i)).attr, attrs[i]) << i;
    }
  }
}

// The first row is still question 8 with its answer. For one node the heading follows it directly,
// without the blank row that the summary for two nodes has.
TEST_F(QuestionnaireTest, SummaryForOneNode) {
  InstallerRun run = Run(RecordKeys(TypedSetup{}));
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
  // The keys are cut just before the sysop's name, so the screen shows question 10 waiting for its
  // answer. Question 9 stays above it with the answer typed.
  std::string untilSysop = "<Enter>" + AnswerKeys(t);
  untilSysop = untilSysop.substr(0, untilSysop.find("Ann Operator"));
  const ScreenModel& screen = run.After(untilSysop);
  EXPECT_EQ(Row(screen, screen.row - 3), Indented(8, "9. What is the name of your BBS?"));
  EXPECT_EQ(Row(screen, screen.row - 2), Indented(11, "Example:  Tallowby BBS  : Tallowby BBS"));
  EXPECT_EQ(Row(screen, screen.row), Indented(8, "10. What is the name of the BBS Sysop?"));
  // The indent is 8 and the question 38 characters plus one space, 39, which puts the cursor in
  // column 48.
  EXPECT_EQ(screen.col, 8 + 39 + 1);
  // Column 9 is the question's first character. It has color 31 here, where question 6, asked
  // before the summary, has 30.
  EXPECT_EQ(screen.At(9, screen.row).attr, 31);
}

// Types the answers to all questions but no closing key, so the last ten rows show both score list
// questions and the choice still open.
TEST_F(QuestionnaireTest, ScoreListQuestionsAndTheClosingQuestion) {
  TypedSetup t;
  InstallerRun run = Run(RecordKeys(t));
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
  // The cursor is on the last of these rows and not below them, so one is added, unlike in
  // ExpectSummary.
  int first = screen.row - int(rows.size()) + 1;
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(Row(screen, first + int(i)), rows[i]) << "row " << i;
  // This prompt is 63 characters long with no space after it: 6 and 63 fill 69 columns, and the
  // cursor is in column 70.
  EXPECT_EQ(screen.col, 6 + 63 + 1);
  EXPECT_EQ(screen.At(7, screen.row).attr, 31);
}

struct ClosingCase {
  std::string keys;
  bool records;
};

void PrintTo(const ClosingCase& c, std::ostream* os) {
  *os << "\"" << c.keys << "\"";
}

class ClosingKeyTest : public InstallerTest, public ::testing::WithParamInterface<ClosingCase> {};

// R writes the files and D leaves without writing, both with exit code 0. Other keys are passed
// over in silence.
TEST_P(ClosingKeyTest, OnlyRAndDDecide) {
  const ClosingCase& c = GetParam();
  std::string untilClose = "<Enter>" + AnswerKeys(TypedSetup{});
  // After recording, one more key is needed for the exit prompt; after discarding, Esc is sent.
  // The count of keys left must be 0, so each branch has to read exactly one key more.
  InstallerRun run = Run(untilClose + c.keys + (c.records ? "x" : "<Esc>"));
  EXPECT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(run.keysLeft, 0u);
  EXPECT_EQ(Exists("BBS/TRIVIA/QZRILL.CFG"), c.records);
  EXPECT_EQ(Exists("BBS/TRIVIA.BAT"), c.records);
  // Keys that decide nothing leave the screen as it was.
  size_t from = KeyCount(untilClose);
  // The last key in `keys` decides, so the screen before it is the last to compare. For
  // "x<Enter>1<Esc><Up>r" Up counts as two keys, which makes seven with the r, and six screens are
  // compared. For a lone "R" the loop does not run.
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

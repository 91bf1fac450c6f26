// The files the installer writes after R: bytes of the configuration and batch files for
// each node count and drop-file choice, the progress rows, replacement and write failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "installer/file_generation.h"
#include "platform/dos_files.h"
#include "support/installer_test_support.h"

namespace qz::testing {
namespace {

// A configuration file written from TypedSetup's answers with the given first two lines.
std::string ExpectedConfig(const std::string& dropDir, const std::string& dropFile) {
  return CrLfLines({dropDir,
                    dropFile,
                    "N",
                    "10",
                    "30",
                    "Ann Operator",
                    "Tallowby BBS",
                    "C:\\BBS\\BULLET\\SCORES.ANS",
                    "C:\\BBS\\BULLET\\SCORES.ASC",
                    "Star Trek Trivia",
                    "TV Sitcoms",
                    "Not So Famous Firsts",
                    "Famous Americans",
                    "General Knowledge",
                    "Name The Capitol",
                    "Who made this Quote?",
                    "Sports Trivia",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    ""});
}

// With one node there is no %1 dispatch: the door starts without a node number, and the batch file
// ends in the BBS directory instead of a node's.
const std::string kOneNodeBatch =
    CrLfLines({"@ECHO OFF", "REM   BATCH FILE FOR Quizzarillovanta DOOR", "C:\\", "CD\\BBS\\TRIVIA",
               "Trivia", "C:\\", "CD\\BBS"});

// The "Goto End" after the tests catches a %1 that matches no node. Node 1's block needs its own
// "Goto End", or it would run on into node 2's; the last block simply falls through to ":End".
const std::string kTwoNodeBatch = CrLfLines(
    {"@ECHO OFF", "REM   BATCH FILE FOR Quizzarillovanta DOOR", "C:\\", "CD\\BBS\\TRIVIA",
     "if %1 == 1 Goto Node1", "if %1 == 2 Goto Node2", "Goto End", ":Node1", "Trivia 1", "C:\\",
     "CD\\BBS\\NODE1", "Goto End", ":Node2", "Trivia 2", "C:\\", "CD\\BBS\\NODE2", ":End"});

// Spelt out in full instead of being built in a loop, so that the expected bytes do not depend on
// the same kind of logic that the generator uses.
const std::string kFourNodeBatch = CrLfLines({"@ECHO OFF",
                                              "REM   BATCH FILE FOR Quizzarillovanta DOOR",
                                              "C:\\",
                                              "CD\\BBS\\TRIVIA",
                                              "if %1 == 1 Goto Node1",
                                              "if %1 == 2 Goto Node2",
                                              "if %1 == 3 Goto Node3",
                                              "if %1 == 4 Goto Node4",
                                              "Goto End",
                                              ":Node1",
                                              "Trivia 1",
                                              "C:\\",
                                              "CD\\BBS\\NODE1",
                                              "Goto End",
                                              ":Node2",
                                              "Trivia 2",
                                              "C:\\",
                                              "CD\\BBS\\NODE2",
                                              "Goto End",
                                              ":Node3",
                                              "Trivia 3",
                                              "C:\\",
                                              "CD\\BBS\\NODE3",
                                              "Goto End",
                                              ":Node4",
                                              "Trivia 4",
                                              "C:\\",
                                              "CD\\BBS\\NODE4",
                                              ":End"});

// One combination of node count and drop-file choice, with the complete set of files expected from
// it.
struct WriteCase {
  int nodes;
  // The key typed for the drop file: '1' expects DORINFO1.DEF in each node's directory, '2'
  // DORINFO<node>.DEF in the shared BBS directory, '3' DOOR.SYS in each node's directory. With one
  // node the directory is the BBS directory for all three.
  char drop;
  // Files of the door directory, and the batch file.
  std::map<std::string, std::string> configs;
  std::string batch;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WriteCase. It keeps whole file contents out of the parameter's description.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.nodes << " node(s), drop file " << c.drop;
}

// Builds nine cases: three drop-file choices for one node, then the same three for two and for
// four nodes. The batch file depends on the node count alone, so the choices for one count share
// it.
std::vector<WriteCase> WriteCases() {
  const std::string bbs = "C:\\BBS\\";
  // Ends in a backslash, as the first line of a configuration file does, although the node paths
  // are typed without one: "C:\BBS\NODE2" is typed and "C:\BBS\NODE2\" is expected.
  auto node = [](int j) { return "C:\\BBS\\NODE" + std::to_string(j) + "\\"; };
  auto dorinfo = [](int j) { return "DORINFO" + std::to_string(j) + ".DEF"; };
  std::vector<WriteCase> cases = {
      {1, '1', {{"QZRILL.CFG", ExpectedConfig(bbs, "DORINFO1.DEF")}}, kOneNodeBatch},
      {1, '2', {{"QZRILL.CFG", ExpectedConfig(bbs, "DORINFO1.DEF")}}, kOneNodeBatch},
      {1, '3', {{"QZRILL.CFG", ExpectedConfig(bbs, "DOOR.SYS")}}, kOneNodeBatch},
  };
  for (auto [count, batch] : {std::pair{2, kTwoNodeBatch}, std::pair{4, kFourNodeBatch}}) {
    // The three start without configuration files; the loop below adds one per node to each. They
    // correspond to the choices '1', '2' and '3' in that order.
    WriteCase each{count, '1', {}, batch}, numbered{count, '2', {}, batch},
        doorSys{count, '3', {}, batch};
    // For j = 2, QZRILL2.CFG names NODE2 and DORINFO1.DEF in `each`, the BBS directory and
    // DORINFO2.DEF in `numbered`, and NODE2 and DOOR.SYS in `doorSys`. Here the file names carry
    // the node number, unlike the plain QZRILL.CFG of a single node.
    for (int j = 1; j <= count; ++j) {
      std::string name = "QZRILL" + std::to_string(j) + ".CFG";
      each.configs[name] = ExpectedConfig(node(j), "DORINFO1.DEF");
      numbered.configs[name] = ExpectedConfig(bbs, dorinfo(j));
      doorSys.configs[name] = ExpectedConfig(node(j), "DOOR.SYS");
    }
    cases.insert(cases.end(), {each, numbered, doorSys});
  }
  return cases;
}

class WriteTest : public InstallerTest, public ::testing::WithParamInterface<WriteCase> {};

// Runs the whole questionnaire from scripted keys, then compares both the contents and the
// directory listings, so a missing file fails the test as surely as an extra one.
TEST_P(WriteTest, RecordWritesExactlyTheseFiles) {
  const WriteCase& c = GetParam();
  TypedSetup t;
  t.nodes = std::to_string(c.nodes);
  // A single node gets no path of its own; its expected drop directory is the BBS directory.
  if (c.nodes > 1)
    for (int j = 1; j <= c.nodes; ++j) t.nodePaths.push_back("C:\\BBS\\NODE" + std::to_string(j));
  t.drop = std::string(1, c.drop);
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);

  // Filled in the map's key order, which is the byte order of the names. The comparison with
  // ListDir below depends on that order as well as on the names.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : c.configs) {
    names.push_back(name);
    EXPECT_EQ(Read("BBS/TRIVIA/" + name), bytes) << name;
  }
  // Nothing else is left behind: no temporary files, nothing in the node directories.
  EXPECT_EQ(ListDir(drive.File("BBS/TRIVIA")), names);
  EXPECT_EQ(Read("BBS/TRIVIA.BAT"), c.batch);
  // The listing is the same for every case: the four node directories are expected even when fewer
  // nodes are installed, and TRIVIA.BAT is the one file beside the directories.
  EXPECT_EQ(ListDir(drive.File("BBS")),
            (std::vector<std::string>{"BULLET", "NODE1", "NODE2", "NODE3", "NODE4", "TRIVIA",
                                      "TRIVIA.BAT"}));
  for (int j = 1; j <= 4; ++j)
    EXPECT_TRUE(ListDir(drive.File("BBS/NODE" + std::to_string(j))).empty());
}

INSTANTIATE_TEST_SUITE_P(NodesAndDropFiles, WriteTest, ::testing::ValuesIn(WriteCases()));

class FilesTest : public InstallerTest {
 protected:
  // The mask drops the file type and keeps the permission bits, so a regular file with mode
  // 0100600 gives 0600. If stat fails, the expectation is recorded and the zeroed structure makes
  // the result 0.
  unsigned ModeOf(const std::string& relative) const {
    struct stat st {};
    EXPECT_EQ(::stat(drive.File(relative).c_str(), &st), 0) << relative;
    return st.st_mode & 07777;
  }

  // The lines the notes after the run list under "Files written:", as they list them.
  std::vector<std::string> HostPaths(const std::vector<std::string>& relatives) const {
    // The two leading spaces are part of a listed line, so the result can be compared directly
    // with what FilesWritten returns.
    std::vector<std::string> lines;
    for (const std::string& relative : relatives) lines.push_back("  " + drive.File(relative));
    return lines;
  }
};

// Takes the lines between the "Files written:" heading and the next line that is not indented by
// two spaces. The emulator lines further down are indented too, but the "Drive C: is ..." line
// before them ends the range. Without the heading the result is empty.
std::vector<std::string> FilesWritten(const InstallerRun& run) {
  const std::vector<std::string>& notes = run.outcome.hostNotes;
  auto first = std::find(notes.begin(), notes.end(), "Files written:");
  if (first == notes.end()) return {};
  auto last = std::find_if(first + 1, notes.end(),
                           [](const std::string& line) { return line.rfind("  ", 0) != 0; });
  return std::vector<std::string>(first + 1, last);
}

TEST_F(FilesTest, ProgressRowsAndTheExitPrompt) {
  InstallerRun run = Run(RecordKeys(TypedSetup{}));
  ASSERT_EQ(run.outcome.exitCode, 0);
  // The last key read is the one that answers the exit prompt, so this is the finished progress
  // screen.
  const ScreenModel& screen = run.screensAtKey.back();
  // Going through all rows, not just the three with text, also shows that nothing of the earlier
  // screens is left.
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string expected;
    if (row == 9) expected = Indented(9, "Now creating  Trivia Config and Batch Files........");
    if (row == 10) expected = Indented(9, "Setting Categories to Default Values.......Done.");
    if (row == 11) expected = Indented(24, "<Press Any Key to Exit>");
    EXPECT_EQ(TrimRight(screen.RowBytes(row)), expected) << "row " << row;
    for (int col = 1; col <= kScreenCols; ++col)
      ASSERT_EQ(screen.At(col, row).attr, 31) << "(" << col << "," << row << ")";
  }
  EXPECT_EQ(screen.row, 11);
  // The prompt has 23 characters after an indent of 24, so it ends in column 47 and the cursor
  // waits in the next one.
  EXPECT_EQ(screen.col, 48);
  // The pause comes after the first row, before anything is written.
  ASSERT_FALSE(run.delays.empty());
  EXPECT_EQ(run.delays.back(), 500);
  EXPECT_EQ(TrimRight(run.screensAtDelay.back().RowBytes(10)), "");
  // The closing key may be an extended one: it is taken whole.
  InstallerRun extended = Run("<Enter>" + AnswerKeys(TypedSetup{}) + "R<F1>");
  EXPECT_EQ(extended.outcome.exitCode, 0);
  EXPECT_EQ(extended.keysLeft, 0u);
}

// Seeds both files in mixed case. On a host that tells case apart, a write under the upper-case
// name would leave two files, which the listing and the check for TRIVIA.BAT would show.
TEST_F(FilesTest, ExistingFilesAreReplacedUnderTheNamesTheyHave) {
  drive.Write("BBS/TRIVIA/qzrill.cfg", "old configuration");
  drive.Write("BBS/Trivia.Bat", "old batch");
  InstallerRun run = Run(RecordKeys(TypedSetup{}));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(ListDir(drive.File("BBS/TRIVIA")),
            (std::vector<std::string>{"QZRILL.BAK", "qzrill.cfg"}));
  // The old file has a single line, so there are no category names to carry over and the default
  // ones are expected.
  EXPECT_EQ(Read("BBS/TRIVIA/qzrill.cfg"), ExpectedConfig("C:\\BBS\\", "DORINFO1.DEF"));
  EXPECT_EQ(Read("BBS/Trivia.Bat"), kOneNodeBatch);
  EXPECT_FALSE(Exists("BBS/TRIVIA.BAT"));
  // The same answers again give the same bytes.
  InstallerRun again = Run(RecordKeys(TypedSetup{}));
  ASSERT_EQ(again.outcome.exitCode, 0);
  EXPECT_EQ(Read("BBS/TRIVIA/qzrill.cfg"), ExpectedConfig("C:\\BBS\\", "DORINFO1.DEF"));
  EXPECT_EQ(Read("BBS/Trivia.Bat"), kOneNodeBatch);
}

// Four runs over the same directory. A file is backed up when the bytes about to be written differ
// from those on disk; an identical one is written again without touching its backup. What the
// sysop changed therefore survives repeated runs with the same answers.
TEST_F(FilesTest, ARunKeepsWhatItReplacesAsBackupsButNeverItsOwnOutput) {
  TypedSetup t;
  t.nodes = "2";
  t.nodePaths = {"C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};
  ASSERT_EQ(Run(RecordKeys(t)).outcome.exitCode, 0);
  // The sysop names a category of node 1, keeps its file to himself, and adds a line to the
  // batch file; a backup of node 2's file from some earlier time stands under a lower-case
  // name.
  std::string config1 = Read("BBS/TRIVIA/QZRILL1.CFG");
  // 16 is the length of "Star Trek Trivia"; the new name is longer, so the lines after it shift,
  // but their numbers stay the same.
  config1.replace(config1.find("Star Trek Trivia"), 16, "Our Own Local Quiz");
  drive.Write("BBS/TRIVIA/QZRILL1.CFG", config1);
  ASSERT_EQ(::chmod(drive.File("BBS/TRIVIA/QZRILL1.CFG").c_str(), 0600), 0);
  // Read before the second run, because that run replaces the file; these are the bytes its backup
  // has to hold in place of "stale".
  std::string config2 = Read("BBS/TRIVIA/QZRILL2.CFG");
  std::string batch = Read("BBS/TRIVIA.BAT") + "REM local note\r\n";
  drive.Write("BBS/TRIVIA.BAT", batch);
  drive.Write("BBS/TRIVIA/qzrill2.bak", "stale");

  TypedSetup second = t;
  // The changed number of games makes both configuration files differ from those on disk, so both
  // need a backup.
  second.games = "20";
  InstallerRun secondRun = Run(RecordKeys(second));
  ASSERT_EQ(secondRun.outcome.exitCode, 0);
  EXPECT_EQ(Read("BBS/TRIVIA/QZRILL1.BAK"), config1);
  EXPECT_EQ(Read("BBS/TRIVIA/qzrill2.bak"), config2);
  EXPECT_EQ(Read("BBS/TRIVIA.BAK"), batch);
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL1.CFG")).at(3), "20");
  EXPECT_EQ(Read("BBS/TRIVIA.BAT"), kTwoNodeBatch);
  // Lower-case names sort after upper-case ones in byte order, hence qzrill2.bak comes last.
  EXPECT_EQ(ListDir(drive.File("BBS/TRIVIA")),
            (std::vector<std::string>{"QZRILL1.BAK", "QZRILL1.CFG", "QZRILL2.CFG", "qzrill2.bak"}));
  // A backup is no easier to read than the file it keeps.
  EXPECT_EQ(ModeOf("BBS/TRIVIA/QZRILL1.BAK"), 0600u);
  // The notes follow the order of writing: node by node, then the batch file, with each backup
  // before the file that it keeps.
  EXPECT_EQ(FilesWritten(secondRun),
            HostPaths({"BBS/TRIVIA/QZRILL1.BAK", "BBS/TRIVIA/QZRILL1.CFG", "BBS/TRIVIA/qzrill2.bak",
                       "BBS/TRIVIA/QZRILL2.CFG", "BBS/TRIVIA.BAK", "BBS/TRIVIA.BAT"}));

  // A third run with the first run's answers: the configuration files it writes differ from
  // the second run's, which replace their backups; the batch file is the same as the second
  // run's, so its backup keeps the sysop's line.
  std::string secondConfig1 = Read("BBS/TRIVIA/QZRILL1.CFG");
  InstallerRun third = Run(RecordKeys(t));
  ASSERT_EQ(third.outcome.exitCode, 0);
  EXPECT_EQ(Read("BBS/TRIVIA/QZRILL1.BAK"), secondConfig1);
  EXPECT_EQ(Read("BBS/TRIVIA.BAK"), batch);
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL1.CFG")).at(3), "10");
  // TRIVIA.BAK is missing from this list because the batch file did not change in this run;
  // TRIVIA.BAT is still listed, as it was written again.
  EXPECT_EQ(FilesWritten(third),
            HostPaths({"BBS/TRIVIA/QZRILL1.BAK", "BBS/TRIVIA/QZRILL1.CFG", "BBS/TRIVIA/qzrill2.bak",
                       "BBS/TRIVIA/QZRILL2.CFG", "BBS/TRIVIA.BAT"}));
  // Nor does a fourth with the same answers replace any backup.
  std::string thirdConfig1 = Read("BBS/TRIVIA/QZRILL1.CFG");
  InstallerRun fourth = Run(RecordKeys(t));
  ASSERT_EQ(fourth.outcome.exitCode, 0);
  // Still the second run's file, with "20" games. Had the fourth run made a backup, it would hold
  // the third run's bytes with "10".
  EXPECT_EQ(Read("BBS/TRIVIA/QZRILL1.BAK"), secondConfig1);
  EXPECT_EQ(Read("BBS/TRIVIA/QZRILL1.CFG"), thirdConfig1);
  EXPECT_EQ(Read("BBS/TRIVIA.BAK"), batch);
  EXPECT_EQ(FilesWritten(fourth),
            HostPaths({"BBS/TRIVIA/QZRILL1.CFG", "BBS/TRIVIA/QZRILL2.CFG", "BBS/TRIVIA.BAT"}));
}

TEST_F(FilesTest, ASecondRunKeepsTheSysopsCategoryNamesAndLinesBelowThem) {
  TypedSetup t;
  t.nodes = "2";
  t.nodePaths = {"C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};
  ASSERT_EQ(Run(RecordKeys(t)).outcome.exitCode, 0);
  std::vector<std::string> own = SplitCrLfLines(Read("BBS/TRIVIA/QZRILL1.CFG"));
  // Changes the first name, the last name and a line after the names, so that both ends of the
  // name list and the text below it are covered. The file now has 26 lines.
  own[9] = "Our Own Local Quiz";
  own[24] = "Sixteenth";
  own.push_back("a note of the sysop's");
  drive.Write("BBS/TRIVIA/QZRILL1.CFG", CrLfLines(own));
  // Node 2's file lost everything after its header: the names of node 1's stand in, the
  // door's names as the editor shows them with either file.
  std::vector<std::string> header2 = SplitCrLfLines(Read("BBS/TRIVIA/QZRILL2.CFG"));
  // Keeps the nine header lines and cuts off the names.
  header2.resize(9);
  drive.Write("BBS/TRIVIA/QZRILL2.CFG", CrLfLines(header2));

  // Two passes, because an error that adds or loses a line may show only when the installer reads
  // back a file it has itself rewritten. The games become 22 and then 23, so the files differ from
  // those on disk each time.
  for (int run = 2; run <= 3; ++run) {
    TypedSetup again = t;
    again.games = std::to_string(20 + run);
    InstallerRun next = Run(RecordKeys(again));
    ASSERT_EQ(next.outcome.exitCode, 0);
    std::vector<std::string> lines = SplitCrLfLines(Read("BBS/TRIVIA/QZRILL1.CFG"));
    // Fatal, since the iterator arithmetic below needs at least nine lines.
    ASSERT_EQ(lines.size(), 26u) << run;
    EXPECT_EQ(lines[3], again.games) << "what the questionnaire asked is replaced";
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.end()),
              std::vector<std::string>(own.begin() + 9, own.end()))
        << run;
    // In the first pass the name comes from node 1's file; in the second, node 2's file already
    // has it.
    EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL2.CFG")).at(9), "Our Own Local Quiz");
    EXPECT_EQ(TrimRight(next.screensAtKey.back().RowBytes(10)),
              Indented(9, "Keeping the Category Names Already Set.....Done."));
  }
  // The backup is still the file as the run before left it.
  EXPECT_NE(Read("BBS/TRIVIA/QZRILL1.BAK").find("Our Own Local Quiz"), std::string::npos);
}

// `lines`, each followed by `end`.
std::string Ended(const std::vector<std::string>& lines, const std::string& end) {
  // Takes the line end as an argument, so that files can be made with LF or CR alone. The last
  // line is ended too; cases that need it open append their text by hand.
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

TEST(ConfigTail, LinesAfterTheNinthWhateverTheirEndsPaddedToSixteenNames) {
  // The header's contents do not matter to LinesAfterHeader in these cases, just the number of its
  // lines.
  const std::vector<std::string> header(9, "h");
  std::vector<std::string> sixteen;
  for (int i = 1; i <= 16; ++i) sixteen.push_back("n" + std::to_string(i));
  std::vector<std::string> twoNames = {"One", "Two"};
  twoNames.resize(16);
  struct Case {
    const char* label;
    std::string bytes;
    std::string tail;
  };
  // A file with nothing after its ninth line gives an empty string, not sixteen empty names, which
  // lets the caller tell "no names" from "names left blank". In "mixed", CR LF must count as one
  // end, or an empty name would appear between One and Two. In "\x1Agarbage" the escape stops
  // before the "g", which is no hex digit.
  const std::vector<Case> cases = {
      {"header only", Ended(header, "\r\n"), ""},
      {"cut in the header", "h\r\nh\r\n", ""},
      {"LF header only", Ended(header, "\n"), ""},
      {"names and a line below", Ended(header, "\r\n") + Ended(sixteen, "\r\n") + "extra\r\n",
       Ended(sixteen, "\r\n") + "extra\r\n"},
      // A last line without its end gets one; a ^Z ends the file; missing names are empty.
      {"cut name, ^Z", Ended(header, "\r\n") + "One\r\nTwo\x1Agarbage", Ended(twoNames, "\r\n")},
      {"LF alone", Ended(header, "\n") + Ended(sixteen, "\n"), Ended(sixteen, "\r\n")},
      {"CR alone", Ended(header, "\r") + Ended(sixteen, "\r"), Ended(sixteen, "\r\n")},
      {"LF alone, last line without it", Ended(header, "\n") + "One\nTwo", Ended(twoNames, "\r\n")},
      {"mixed", Ended(header, "\n") + "One\r\nTwo\r", Ended(twoNames, "\r\n")},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesAfterHeader(c.bytes), c.tail) << c.label;
}

TEST_F(FilesTest, NamesInAConfigurationFileWithLfOrCrLineEndsAreKept) {
  std::vector<std::string> lines = SplitCrLfLines(ExpectedConfig("C:\\BBS\\", "DORINFO1.DEF"));
  // Differs from the "10" that the questionnaire types, so the test can tell a header line taken
  // from the answers from one copied out of the old file.
  lines[3] = "99";
  lines[9] = "Our Own Local Quiz";
  lines[24] = "Sixteenth";
  for (const char* end : {"\n", "\r"}) {
    // Apart from the line ends, the old file differs from the expected one in the number of games
    // alone.
    std::string old = Ended(lines, end);
    drive.Write("BBS/TRIVIA/QZRILL.CFG", old);
    InstallerRun run = Run(RecordKeys(TypedSetup{}));
    ASSERT_EQ(run.outcome.exitCode, 0);
    std::vector<std::string> expected = lines;
    expected[3] = "10";
    // Written back with CR LF, which the door reads.
    EXPECT_EQ(Read("BBS/TRIVIA/QZRILL.CFG"), CrLfLines(expected)) << int(end[0]);
    // The backup keeps the original line ends; they are converted in the new file, not in the
    // copy.
    EXPECT_EQ(Read("BBS/TRIVIA/QZRILL.BAK"), old);
    EXPECT_EQ(TrimRight(run.screensAtKey.back().RowBytes(10)),
              Indented(9, "Keeping the Category Names Already Set.....Done."));
  }
}

TEST_F(FilesTest, ABackupThatCannotBeWrittenLeavesTheOldFile) {
  drive.Write("BBS/TRIVIA/QZRILL.CFG", "sysop's own");
  InstallerRun run;
  {
    // The fault handler returns the errno that the call is to fail with, or 0 to let it through.
    // The backup is first opened under a temporary name, the final one plus ".$$$", so refusing
    // that open stops it at its first step. The inner block removes the fault before the results
    // are read.
    ScopedFileFault refused([](std::string_view call, const std::string& path) {
      return call == "open" && path.ends_with("/QZRILL.BAK.$$$") ? EACCES : 0;
    });
    run = Run(RecordKeys(TypedSetup{}));
  }
  // EACCES is reported as DOS error 5, access denied, which also becomes the exit code.
  EXPECT_EQ(run.outcome.exitCode, 5);
  EXPECT_EQ(run.outcome.afterword,
            (std::vector<std::string>{
                "Runtime error 5 at keeping C:\\BBS\\TRIVIA\\QZRILL.CFG as QZRILL.BAK (" +
                std::string(std::strerror(EACCES)) + ")"}));
  EXPECT_EQ(Read("BBS/TRIVIA/QZRILL.CFG"), "sysop's own");
  EXPECT_EQ(ListDir(drive.File("BBS/TRIVIA")), std::vector<std::string>{"QZRILL.CFG"});
  // The batch file comes after the configuration files, so a failure there means it is not
  // started.
  EXPECT_FALSE(Exists("BBS/TRIVIA.BAT"));
  EXPECT_TRUE(run.outcome.hostNotes.empty());
}

TEST_F(FilesTest, ARootDirectoryGetsOneBackslash) {
  TypedSetup t;
  // Other directories get a backslash added, "C:\BBS" becoming "C:\BBS\". The root already ends in
  // one and must not become "C:\\".
  t.bbsDir = "C:\\";
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_EQ(SplitCrLfLines(Read("BBS/TRIVIA/QZRILL.CFG")).at(0), "C:\\");
  EXPECT_EQ(Read("TRIVIA.BAT"),
            CrLfLines({"@ECHO OFF", "REM   BATCH FILE FOR Quizzarillovanta DOOR", "C:\\",
                       "CD\\BBS\\TRIVIA", "Trivia", "C:\\", "CD\\"}));
  // The summary names it with one backslash as well.
  size_t pause = std::find(run.delays.begin(), run.delays.end(), 500) - run.delays.begin();
  ASSERT_LT(pause, run.delays.size());
  const ScreenModel& summary = run.screensAtDelay[pause];
  EXPECT_EQ(TrimRight(summary.RowBytes(summary.row - 2)), Indented(12, "C:\\TRIVIA.BAT"));
}

TEST_F(FilesTest, AFileThatCannotBeWrittenStopsWithARuntimeError) {
  TypedSetup t;
  t.nodes = "2";
  t.nodePaths = {"C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};
  InstallerRun run;
  {
    // The second node's configuration file cannot be put in place.
    ScopedFileFault refused([](std::string_view call, const std::string& path) {
      // Fails the rename rather than the open, so the temporary file has already been made and the
      // installer has to remove it itself. Node 1's rename passes, as its name does not match.
      return call == "rename" && path.ends_with("/QZRILL2.CFG.$$$") ? EACCES : 0;
    });
    run = Run(RecordKeys(t));
  }
  EXPECT_EQ(run.outcome.exitCode, 5);
  EXPECT_EQ(run.outcome.afterword,
            (std::vector<std::string>{"Runtime error 5 at writing C:\\BBS\\TRIVIA\\QZRILL2.CFG (" +
                                      std::string(std::strerror(EACCES)) + ")"}));
  // The first file stays, finished, and is listed; no batch file and no temporary file is left.
  EXPECT_EQ(Read("BBS/TRIVIA/QZRILL1.CFG"), ExpectedConfig("C:\\BBS\\NODE1\\", "DORINFO1.DEF"));
  EXPECT_EQ(ListDir(drive.File("BBS/TRIVIA")), std::vector<std::string>{"QZRILL1.CFG"});
  EXPECT_FALSE(Exists("BBS/TRIVIA.BAT"));
  // The notes are given after a failed run as well, as long as something was written; the earlier
  // backup failure, which wrote nothing, leaves them empty.
  EXPECT_EQ(FilesWritten(run), HostPaths({"BBS/TRIVIA/QZRILL1.CFG"}));
  EXPECT_EQ(run.keysLeft, 1u);  // the exit prompt was never reached
}

// The formatter splits a path by position: the first three characters make one line, and the rest
// follows "CD\" on the next. "C:\BBS" gives "C:\" and "CD\BBS", while "C:" has nothing left after
// its two characters and gives "C:" and a bare "CD\".
TEST(DoorBatchFormat, ShortPathsGiveTheWholePathAndABareCd) {
  SetupAnswers a;
  a.nodeCount = 1;
  a.doorDir = "C:";
  a.bbsDir = "";
  EXPECT_EQ(FormatDoorBatch(a),
            CrLfLines({"@ECHO OFF", "REM   BATCH FILE FOR Quizzarillovanta DOOR", "C:", "CD\\",
                       "Trivia", "", "CD\\"}));
  a.doorDir = "D:\\X";
  a.bbsDir = "\\BBS";
  std::string batch = FormatDoorBatch(a);
  // "D:\X" splits into "D:\" and "X", and "\BBS", which has no drive letter, into "\BB" and "S".
  // The leading CR LF in the search makes the match start at the beginning of a line.
  EXPECT_NE(batch.find("\r\nD:\\\r\nCD\\X\r\nTrivia\r\n\\BB\r\nCD\\S\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qz::testing

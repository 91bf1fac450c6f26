// qztool run as a process on small door directories: what a script or a BBS event sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "door/door_lock.h"
#include "editor/editor.h"
#include "support/scripted_console.h"
#include "support/test_support.h"
#include "term/console.h"
#include "tool/record_text.h"
#include "tool/tool.h"

namespace qz {
namespace {

using testing::ConfigBytes;
using testing::HoldLockInChild;
using testing::MakeQuestion;
using testing::PackPlayers;
using testing::PackQuestions;
using testing::Qztool;
using testing::RunProgram;
using testing::TempDir;
using testing::UnpackQuestions;

// Texts that CSV and the code page conversion must carry unchanged: separators, quotes,
// line-break glyphs, box drawing and every byte from 1 to 255 spread over the fields.
std::vector<QuestionRecord> AwkwardQuestions() {
  // Three hand-picked records: CSV separators and quotes, code page bytes with line breaks and
  // spaces at the ends, and empty texts. In the second, \x82\x61 is written as two escapes because
  // a plain "a" after \x82 is a hex digit and would be taken into the escape.
  std::vector<QuestionRecord> records = {
      MakeQuestion(1, 3, "Comma, \"quoted\" and 'single'", "", "Answer; semicolon"),
      MakeQuestion(2, 16, "Caf\x82 cr\x88me \xC9\xCD\xBB", "line\nfeed\rreturn\ttab", "  padded  ",
                   "Sysop", "R\x82\x61l Name"),
      MakeQuestion(3, 1, "", "", "")};
  std::string everyByte;
  // Byte 0 is left out, so the string has 255 bytes. The counter is an int because a uint8_t would
  // wrap from 255 to 0 and the loop would not end.
  for (int b = 1; b < 256; ++b) everyByte += char(b);
  // Steps of 76 fill one question line at a time: starts 0, 76, 152 and 228 give four records, the
  // last with the remaining 27 bytes. With the three above that makes seven, numbered 1 to 7 in
  // file order.
  for (size_t start = 0; start < everyByte.size(); start += 76) {
    QuestionRecord q = MakeQuestion(uint16_t(records.size() + 1), 8, everyByte.substr(start, 76));
    // The last 76 bytes, 180 to 255, go into the answer of each of these records, so the high half
    // of the code page passes through a field that import also turns into capitals.
    q.answer.Set(everyByte.substr(everyByte.size() - 76));
    // Half the question's start gives the windows 0, 38, 76 and 114, each 35 bytes long, which is
    // what this shorter field holds.
    q.realName.Set(everyByte.substr(start / 2, 35));
    records.push_back(q);
  }
  return records;
}

// The texts without bytes 0-31 and 127: control codes on callers' terminals, which import
// refuses (qztool_import_test.cpp) although export writes their glyphs.
std::vector<QuestionRecord> WithoutControlBytes(std::vector<QuestionRecord> records) {
  // Generic because the fields are counted strings of different capacities, 76 for the questions
  // and the answer but 35 for the real name, and so of different types.
  auto strip = [](auto& field) {
    std::string text(field.Text());
    // The cast matters where char is signed: byte 0x82 would be negative, count as less than 32
    // and be stripped along with the control codes, and the round trip would no longer cover the
    // upper half of the code page.
    std::erase_if(text, [](char c) { return uint8_t(c) < 32 || uint8_t(c) == 127; });
    field.Set(text);
  };
  for (QuestionRecord& q : records) {
    strip(q.question1);
    strip(q.question2);
    strip(q.answer);
    strip(q.uploadedBy);
    strip(q.realName);
  }
  // The parameter is a copy, so the caller's records keep their control bytes.
  return records;
}

// Every field as import gives it back: no spaces at either end, the answer in capitals, as
// the editor stores it.
template <size_t N>
void AsImported(CountedString<N>& field, bool capitals) {
  // Takes the trailing spaces first, then the leading ones: "  padded  " is cut at index 8, loses
  // its first two characters and becomes "padded". In a text that is empty or all spaces,
  // find_last_not_of gives npos, npos + 1 is 0, and the first erase empties the string, so the
  // second has nothing to do. Tabs and other blanks stay.
  std::string text(field.Text());
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  field.Set(capitals ? AnswerInCapitals(text) : text);
}

// Follows the records from a question file through export's standard output and a CSV file into a
// second door, and compares whole records at the end. A byte changed on the way in any field makes
// the comparison fail.
TEST(QztoolExportImport, CsvRoundTripGivesTheSameRecords) {
  TempDir door;
  std::vector<QuestionRecord> records = WithoutControlBytes(AwkwardQuestions());
  // Import refuses an empty question or answer.
  records[2].question1.Set("Q");
  records[2].answer.Set("A");
  door.Write("QZDATA.DAT", PackQuestions(records));
  // With a configuration present, export has no reason to note missing category names, so standard
  // error can be required to be empty below.
  door.Write("QZRILL.CFG", ConfigBytes());
  testing::ProgramRun exported = Qztool(door, {"export"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(exported.err, "");

  TempDir target;
  // Import numbers on from the last record of its target. Starting from an empty file it gives 1
  // to 7, the numbers the source records already have, so Number can be compared too.
  target.Write("UPLOAD.DAT", "");
  target.Write("questions.csv", exported.out);
  testing::ProgramRun imported =
      Qztool(target, {"import", target.File("questions.csv"), "--into", "UPLOAD.DAT"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // The expected records are brought into import's form only now, after the originals were packed
  // for export. Export therefore had to carry the spaces and small letters as they were.
  for (QuestionRecord& q : records) {
    AsImported(q.question1, false);
    AsImported(q.question2, false);
    AsImported(q.answer, true);
    AsImported(q.uploadedBy, false);
    AsImported(q.realName, false);
  }
  EXPECT_EQ(UnpackQuestions(target.Read("UPLOAD.DAT")), records);
}

// JSON is read back with a separate parser, so its escaping and UTF-8 are checked as another
// program would see them. The records keep their control bytes here, since nothing is imported.
TEST(QztoolExportImport, JsonCarriesNumbersNamesAndTexts) {
  TempDir door;
  std::vector<QuestionRecord> records = AwkwardQuestions();
  door.Write("QZDATA.DAT", PackQuestions(records));
  // The third name belongs to category 3, which the first question uses. The number in the file
  // name is the one that -c 5 asks for.
  door.Write("QZRILL5.CFG", ConfigBytes({"Star Trek Trivia", "", "Caf\x82"}));
  testing::ProgramRun exported = Qztool(door, {"-c", "5", "export", "--format", "json"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  nlohmann::json json = nlohmann::json::parse(exported.out);
  ASSERT_EQ(json.size(), records.size());
  EXPECT_EQ(json[0]["Number"], 1);
  EXPECT_EQ(json[0]["Category"], 3);
  EXPECT_EQ(json[0]["CategoryName"], "Caf\u00e9");
  EXPECT_EQ(json[0]["Question1"], "Comma, \"quoted\" and 'single'");
  // Texts leave as UTF-8: code page 437 bytes 0x82 and 0x88 become accented letters, and 0xC9 0xCD
  // 0xBB become the double-line box pieces.
  EXPECT_EQ(json[1]["Question1"], "Caf\u00e9 cr\u00eame \u2554\u2550\u2557");
  // Control bytes come out as the glyphs that code page 437 shows for them, not as JSON escapes:
  // 0x0A as U+25D9, 0x0D as U+266A and 0x09 as U+25CB.
  EXPECT_EQ(json[1]["Question2"], "line\u25d9feed\u266areturn\u25cbtab");
  EXPECT_EQ(json[1]["RealName"], "R\u00e9al Name");
  // Category 16 is valid but the configuration gives it no name, so the key is there with an empty
  // text.
  EXPECT_EQ(json[1]["CategoryName"], "");
}

TEST(QztoolExportImport, ExportRefusesAFileEndingInAPartialRecordAndPrintsNothing) {
  TempDir door;
  // Two whole records come before the three stray bytes. Exporting those two first and failing
  // afterwards would leave a script with output that looks complete, hence the check that nothing
  // is printed.
  door.Write("QZDATA.DAT", PackQuestions(testing::NumberedQuestions(2)) + "xyz");
  testing::ProgramRun exported = Qztool(door, {"export"});
  EXPECT_EQ(exported.exitCode, 2);
  EXPECT_EQ(exported.out, "");
  EXPECT_EQ(exported.err, "qztool: QZDATA.DAT: ends in a partial record\n");
}

TEST(QztoolImport, OneQuestionIsCountedInTheSingular) {
  TempDir door;
  door.Write("QZDATA.DAT", PackQuestions(testing::NumberedQuestions(3)));
  // A file may do without the header line; its eight columns are then taken by position. Number is
  // empty here and import fills in 4, one more than the three records present.
  door.Write("one.csv", ",7,,Only?,,Yes,,\n");
  testing::ProgramRun run = Qztool(door, {"import", door.File("one.csv")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1 question added to QZDATA.DAT as number 4.\n");
}

// Import appends: the old bytes must come back unchanged as the start of the new file, and the
// added rows take the next numbers whatever their own Number column says.
TEST(QztoolImport, NumbersOnFromTheLastRecordAndKeepsTheOldOnes) {
  TempDir door;
  std::string old = PackQuestions(testing::NumberedQuestions(3));
  // The name is in small letters on purpose. Messages use QZDATA.DAT, but the file on disk must be
  // found and replaced under its own spelling; on a case-sensitive file system a second file would
  // otherwise appear beside it.
  door.Write("qzdata.dat", old);
  door.Write("new.csv",
             "Number,Category,CategoryName,Question1,Question2,Answer,UploadedBy,RealName\n"
             ",7,,\"First?\",,Yes,,\n"
             "99,16,ignored,Second?,\"two, lines\",No,\xE2\x94\x80,Name\n");
  testing::ProgramRun run = Qztool(door, {"import", door.File("new.csv")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "2 questions added to QZDATA.DAT as numbers 4 to 5.\n");
  std::string bytes = door.Read("qzdata.dat");  // replaced under the name it had
  ASSERT_EQ(bytes.substr(0, old.size()), old);
  std::vector<QuestionRecord> all = UnpackQuestions(bytes);
  ASSERT_EQ(all.size(), 5u);
  // The answer "Yes" is stored as "YES", while the question keeps its small letters.
  EXPECT_EQ(all[3], MakeQuestion(4, 7, "First?", "", "YES"));
  // The row's Number 99 and its CategoryName are ignored. The quoted comma stays in the text, and
  // the three UTF-8 bytes of U+2500 become the single code page byte 0xC4.
  EXPECT_EQ(all[4], MakeQuestion(5, 16, "Second?", "two, lines", "NO", "\xC4", "Name"));
}

TEST(QztoolImport, RefusesBadInputNamingLineAndColumnAndWritesNothing) {
  const std::string header =
      "Number,Category,CategoryName,Question1,Question2,Answer,UploadedBy,RealName\n";
  const std::string good = ",1,,Fine?,,Yes,,\n";
  struct Case {
    std::string row;  // the third line of the file
    std::string message;
  };
  // Positions and lengths count characters from 1, not bytes: in "Price in " the nine characters
  // before the euro sign put it at 10. Lengths are tested one past the limit, 36 for 35 and 77 for
  // 76, and categories just outside both ends, 0 and 17. A row of seven fields lacks column 8, and
  // one of nine has a column too many.
  const Case cases[] = {
      {",1,,Price in \xE2\x82\xAC?,,Yes,,\n",
       "line 3, column 4 (Question1): character 10: character U+20AC \"\xE2\x82\xAC\" has no "
       "code page 437 form"},
      {",1,,Q?,,Yes,," + std::string(36, 'n') + "\n",
       "line 3, column 8 (RealName): 36 characters, more than the 35 the field holds"},
      {",1,,Q?," + std::string(77, 'x') + ",Yes,,\n",
       "line 3, column 5 (Question2): 77 characters, more than the 76 the field holds"},
      {",1,,Q?,,Yes,\n", "line 3, column 8 (RealName): missing"},
      {",1,,Q?,,Yes,,,\n", "line 3, column 9: more columns than the 8 of the header"},
      {",17,,Q?,,Yes,,\n", "line 3, column 2 (Category): \"17\" is not a category from 1 to 16"},
      {",0,,Q?,,Yes,,\n", "line 3, column 2 (Category): \"0\" is not a category from 1 to 16"},
      {",two,,Q?,,Yes,,\n", "line 3, column 2 (Category): \"two\" is not a category from 1 to 16"},
      {",1,,Bad \xC3(,,Yes,,\n",
       "line 3, column 4 (Question1): character 5: not valid UTF-8; if the file is Latin-1 or "
       "Windows-1252, use --encoding latin1"},
      {",1,,\"Tab\there\",,Yes,,\n",
       "line 3, column 4 (Question1): character 4: control character U+0009 has no code page "
       "437 form"},
  };
  for (const Case& c : cases) {
    TempDir door;
    std::string old = PackQuestions(testing::NumberedQuestions(2));
    door.Write("QZDATA.DAT", old);
    // Good rows stand on both sides of the bad one, so the unchanged question file shows that one
    // bad row keeps the whole import from being written, not just that row.
    door.Write("in.csv", header + good + c.row + good);
    // Listed after the input file is in place, so that the later comparison catches a temporary,
    // backup or lock file left behind by the refusal.
    std::vector<std::string> before = door.List();
    testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv")});
    EXPECT_EQ(run.exitCode, 2) << c.row;
    // The input file is named by the path given on the command line, while door files go by their
    // bare names in other messages.
    EXPECT_EQ(run.err, "qztool: " + door.File("in.csv") + ": " + c.message + "\n") << c.row;
    EXPECT_EQ(door.Read("QZDATA.DAT"), old) << c.row;
    EXPECT_EQ(door.List(), before) << c.row;
  }
}

TEST(QztoolImport, ReportsEveryBadRowAndAnUnclosedQuote) {
  TempDir door;
  door.Write("QZDATA.DAT", "");
  door.Write("in.csv", ",1,,Q?,,A,,\n,20,,Q?,,A,,\n,1,,Q?\n,1,,\"open,,A,,\n");
  testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("in.csv: line 4, column 4"), std::string::npos) << run.err;
  EXPECT_EQ(door.Read("QZDATA.DAT"), "");

  // The same rows without the open quote: reading goes on past the first bad row, so one run lists
  // each of the two with its own "qztool: " prefix, in file order. The row ",1,,Q?" has four
  // fields, so column 5 is the first one missing.
  door.Write("in.csv", ",1,,Q?,,A,,\n,20,,Q?,,A,,\n,1,,Q?\n");
  run = Qztool(door, {"import", door.File("in.csv")});
  EXPECT_EQ(run.exitCode, 2);
  std::string file = door.File("in.csv");
  EXPECT_EQ(run.err, "qztool: " + file +
                         ": line 2, column 2 (Category): \"20\" is not a category from 1 "
                         "to 16\nqztool: " +
                         file + ": line 3, column 5 (Question2): missing\n");
}

// Numbered questions whose second lines say which file they belong to, so that the two
// files of a clean door share no question, and neither shares one with NumberedQuestions.
std::vector<QuestionRecord> QuestionsOf(const std::string& file, int count) {
  std::vector<QuestionRecord> records = testing::NumberedQuestions(count);
  for (QuestionRecord& q : records) q.question2.Set(file + " line " + std::to_string(q.number));
  return records;
}

// A door directory that check finds clean: numbered questions, players, a configuration.
void WriteCleanDoor(const TempDir& door) {
  // The defect tests replace one of these files at a time and expect exactly one finding text, so
  // anything added here must itself pass check without a word.
  door.Write("QZDATA.DAT", PackQuestions(QuestionsOf("QZDATA.DAT", 5)));
  door.Write("UPLOAD.DAT", PackQuestions(QuestionsOf("UPLOAD.DAT", 2)));
  door.Write("QZUSER.DAT", PackPlayers(std::vector<PlayerRecord>(3)));
  door.Write("QZRILL.CFG", ConfigBytes());
  // A second configuration, for a node and in small letters, so that check has to find files by
  // name regardless of case.
  door.Write("qzrill2.cfg", ConfigBytes());
}

// Silence on both streams together with exit code 0 is what lets a script take any output as
// something to look at. The other codes seen in these tests are 1 for findings and 2 for a file
// that is missing or cannot be read.
TEST(QztoolCheck, ACleanDoorIsClean) {
  TempDir door;
  WriteCleanDoor(door);
  testing::ProgramRun run = Qztool(door, {"check"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// Journals hold changes that no question file has yet; check names each with what to do.
// Names that only look alike are somebody else's and pass.
TEST(QztoolCheck, ReportsJournalsOfUnsavedAndSetAsideChanges) {
  TempDir door;
  WriteCleanDoor(door);
  // The first four names must be reported. The others miss the pattern narrowly: one digit or
  // three after the R instead of two, letters in place of digits, four digits after QZSAVE instead
  // of three, or another extension. The content is no real journal, so the name alone has to
  // decide.
  for (const char* name : {"QZDATA.RCV", "upload.r01", "QZDATA.R07", "QZSAVE.001", "QZDATA.R1",
                           "QZDATA.RXY", "QZSAVE.1234", "UPLOAD.RC$", "QZSAVE.JNX", "QZDATA.R100"})
    door.Write(name, "journal");
  testing::ProgramRun run = Qztool(door, {"check"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err, "");
  // Findings come in order of name, not in the order the files were written. The journal is shown
  // with its spelling on disk, upload.r01, but the question file it belongs to as UPLOAD.DAT.
  EXPECT_EQ(run.out,
            "QZDATA.R07: set-aside recovery journal: changes to QZDATA.DAT that QZM kept aside, "
            "not applied; to have them offered again, rename it to QZDATA.RCV (while there is "
            "none) and open QZM; otherwise delete it\n"
            "QZDATA.RCV: pending recovery journal: unsaved changes to QZDATA.DAT of a QZM run "
            "that did not end (or is still running); open QZM here, choose QZDATA.DAT and answer "
            "its recovery question\n"
            "QZSAVE.001: set-aside save journal: a save that could not be completed; compare the "
            "renames it lists with the files, then delete it\n"
            "upload.r01: set-aside recovery journal: changes to UPLOAD.DAT that QZM kept aside, "
            "not applied; to have them offered again, rename it to UPLOAD.RCV (while there is "
            "none) and open QZM; otherwise delete it\n");
}

TEST(QztoolCheck, FindsEachDefect) {
  auto questions = [](int count) { return testing::NumberedQuestions(count); };
  // Builds a fresh set of five questions, lets the caller damage one and packs them. The index
  // counts from 0 while check counts records from 1, so index 2 shows up as record 3.
  auto withRecord = [&](int index, auto change) {
    std::vector<QuestionRecord> records = questions(5);
    change(records[size_t(index)]);
    return PackQuestions(records);
  };
  std::string config = ConfigBytes();
  std::string longName = config;
  // Seventy characters before the 16 of "Star Trek Trivia" make a line of 86, past the 76 the
  // editor reads.
  longName.insert(longName.find("Star Trek Trivia"), std::string(70, 'x'));
  struct Case {
    const char* file;
    std::string bytes;
    std::string finding;
  };
  // A finding may be more than one line: giving record 4 the Number 2 is wrong for its place and
  // also repeats record 2, whereas 9 in record 3 is only out of place. Length bytes are set
  // directly, past what the field holds. The configuration edits match a value together with the
  // line ends around it, so that only a whole line is hit, and work on copies because replace
  // changes its string.
  const Case cases[] = {
      {"QZDATA.DAT", PackQuestions(questions(3)) + std::string(100, 'x'),
       "QZDATA.DAT: record 4: partial record of 100 bytes"},
      {"QZDATA.DAT", withRecord(2, [](QuestionRecord& q) { q.number = 9; }),
       "QZDATA.DAT: record 3, Number: 9, expected 3 (1 to n in file order)"},
      {"UPLOAD.DAT", withRecord(3, [](QuestionRecord& q) { q.number = 2; }),
       "UPLOAD.DAT: record 4, Number: 2, expected 4 (1 to n in file order)\n"
       "UPLOAD.DAT: record 4, Number: 2 is also the Number of record 2"},
      {"QZDATA.DAT", withRecord(1, [](QuestionRecord& q) { q.category = 17; }),
       "QZDATA.DAT: record 2, Category: 17 is outside 1 to 16"},
      {"QZDATA.DAT", withRecord(1, [](QuestionRecord& q) { q.category = 0; }),
       "QZDATA.DAT: record 2, Category: 0 is outside 1 to 16"},
      {"UPLOAD.DAT", withRecord(4, [](QuestionRecord& q) { q.category = kDeletedMark; }),
       "UPLOAD.DAT: record 5, Category: 32000 marks a deleted question and never belongs in a "
       "file"},
      {"QZDATA.DAT", withRecord(0, [](QuestionRecord& q) { q.answer.length = 77; }),
       "QZDATA.DAT: record 1, Answer: length byte 77 is larger than the field (76)"},
      {"QZDATA.DAT", withRecord(0, [](QuestionRecord& q) { q.realName.length = 255; }),
       "QZDATA.DAT: record 1, RealName: length byte 255 is larger than the field (35)"},
      {"QZDATA.DAT", PackQuestions(questions(502)),
       "QZDATA.DAT: records 501 to 502: players' question flags cover only the first 500 "
       "questions"},
      {"QZUSER.DAT", PackPlayers(std::vector<PlayerRecord>(2)) + "tail",
       "QZUSER.DAT: record 3: partial record of 4 bytes"},
      {"QZUSER.DAT", PackPlayers(std::vector<PlayerRecord>(801)),
       "QZUSER.DAT: size: 801 players, more than the 800 that DOS-era tools can handle"},
      {"qzrill2.cfg", config.substr(0, config.size() - 1),  // a bare CR at the end
       "qzrill2.cfg: line 25: not ended by CR LF"},
      {"QZRILL.CFG", config.substr(0, config.find("Star Trek")),
       "QZRILL.CFG: size: 9 lines, expected 25"},
      {"QZRILL.CFG", std::string(config).replace(config.find("\r\nN\r\n"), 5, "\r\nY\r\n"),
       "QZRILL.CFG: line 3: \"Y\", expected \"N\""},
      {"QZRILL.CFG", std::string(config).replace(config.find("\r\n3\r\n"), 5, "\r\n0\r\n"),
       "QZRILL.CFG: line 4, games per day: \"0\" is not a number from 1 to 100"},
      {"QZRILL.CFG", std::string(config).replace(config.find("\r\n10\r\n"), 6, "\r\nx\r\n"),
       "QZRILL.CFG: line 5, minutes per game: \"x\" is not a number from 1 to 500"},
      {"QZRILL.CFG", longName,
       "QZRILL.CFG: line 10, category 1: 86 characters; the editor reads only the first 76"},
  };
  // Each case starts from a clean door with one file overwritten, so the output must be the
  // expected finding and nothing more.
  for (const Case& c : cases) {
    TempDir door;
    WriteCleanDoor(door);
    door.Write(c.file, c.bytes);
    testing::ProgramRun run = Qztool(door, {"check"});
    EXPECT_EQ(run.exitCode, 1) << c.finding;
    EXPECT_EQ(run.out, c.finding + "\n");
    EXPECT_EQ(run.err, "");
  }
}

// Exit code 2 means that check could not do its whole job, and it outranks the 1 for findings,
// even when there are findings to print.
TEST(QztoolCheck, AMissingOrUnreadableFileIsExitCodeTwo) {
  TempDir door;
  WriteCleanDoor(door);
  ::unlink(door.File("QZDATA.DAT").c_str());
  testing::ProgramRun run = Qztool(door, {"check"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qztool: QZDATA.DAT: not found\n");

  // A directory in a question file's place, with a finding elsewhere: unreadable wins.
  WriteCleanDoor(door);
  ::unlink(door.File("UPLOAD.DAT").c_str());
  ::mkdir(door.File("UPLOAD.DAT").c_str(), 0755);
  // The five bytes are less than one player record. The finding must still reach standard output,
  // which shows that check goes on to the other files after one it cannot read.
  door.Write("QZUSER.DAT", "short");
  run = Qztool(door, {"check"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qztool: UPLOAD.DAT: access denied\n");
  EXPECT_EQ(run.out, "QZUSER.DAT: record 1: partial record of 5 bytes\n");
}

std::vector<QuestionRecord> ReportQuestions() {
  std::vector<QuestionRecord> records;
  // Five questions in category 1, one each in 2 and 16, and two outside the valid range (17 and
  // 0), nine in all. The last 1 stands apart from the others so that counting cannot rely on
  // neighbours.
  const uint16_t categories[] = {1, 1, 1, 1, 2, 16, 17, 0, 1};
  for (uint16_t c : categories)
    records.push_back(MakeQuestion(uint16_t(records.size() + 1), c, "Q?"));
  return records;
}

TEST(QztoolReport, PlainTextWithBarsScaledToTheLargestCategory) {
  TempDir door;
  door.Write("QZDATA.DAT", PackQuestions(ReportQuestions()));
  door.Write("QZRILL.CFG",
             ConfigBytes({"Star Trek Trivia", "Caf\x82", "", "", "", "", "", "", "", "", "", "", "",
                          "", "", "A name far longer than the report column"}));
  testing::ProgramRun run = Qztool(door, {"report"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Not a terminal: 80 columns. 4 + 28 (the longest name, cut) + 1 + 1 (count digits) + 2
  // = 36, and the bar of the largest category takes the remaining 44; thin ones get one
  // mark at least, rounded.
  std::vector<std::string> lines;
  // Keeps only text that ends in a newline; a last line without one would be missing from the
  // count. Twenty lines are three of heading, sixteen categories and one for the rest.
  for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(run.out.substr(start, end - start));
  ASSERT_EQ(lines.size(), 20u) << run.out;
  EXPECT_EQ(lines[0], "Report on Question file QZDATA.DAT:");
  EXPECT_EQ(lines[1], "Total Questions in this File: 9");
  EXPECT_EQ(lines[2], "Questions per Category:");
  // The name has 16 characters, so 12 spaces fill the column of 28 and one more separates it from
  // the count.
  EXPECT_EQ(lines[3], " 1. Star Trek Trivia" + std::string(13, ' ') + "5  " + std::string(44, '#'));
  // Padding goes by characters, not UTF-8 bytes: four letters plus 24 spaces and the separator.
  // The bar is 44 * 1 / 5 = 8.8, rounded to 9.
  EXPECT_EQ(lines[4], " 2. Caf\u00e9" + std::string(25, ' ') + "1  " + std::string(9, '#'));
  // A count of zero gets no bar and no spaces after the digit, although the category is still
  // listed.
  EXPECT_EQ(lines[5], " 3. " + std::string(29, ' ') + "0");
  // Cut after 28 characters, which leaves "r" of "report" and then the one separating space.
  EXPECT_EQ(lines[18], "16. A name far longer than the r 1  " + std::string(9, '#'));
  EXPECT_EQ(lines[19], "Outside categories 1 to 16: 2");
}

TEST(QztoolReport, JsonHasTheFullNamesAndEveryCount) {
  TempDir door;
  door.Write("UPLOAD.DAT", PackQuestions(ReportQuestions()));
  // As long as the 76 characters a name may have, and far over the 28 of the text report, so a cut
  // made for the screen would show up here.
  std::string longName(76, 'n');
  door.Write("QZRILL3.CFG", ConfigBytes({"Star Trek Trivia", longName}));
  testing::ProgramRun run = Qztool(door, {"-c", "3", "report", "UPLOAD.DAT", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  nlohmann::json json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["file"], "UPLOAD.DAT");
  EXPECT_EQ(json["total"], 9);
  EXPECT_EQ(json["otherCategories"], 2);
  // Categories without questions are listed as well, so a reader can use the category number less
  // one as the index.
  ASSERT_EQ(json["categories"].size(), 16u);
  EXPECT_EQ(json["categories"][0],
            nlohmann::json({{"category", 1}, {"name", "Star Trek Trivia"}, {"count", 5}}));
  EXPECT_EQ(json["categories"][1]["name"], longName);
  EXPECT_EQ(json["categories"][15]["count"], 1);
}

TEST(QztoolReport, WithoutAConfigurationTheCategoriesHaveNoNames) {
  TempDir door;
  door.Write("QZDATA.DAT", PackQuestions(ReportQuestions()));
  testing::ProgramRun run = Qztool(door, {"-c", "2", "report", "--json"});
  ASSERT_EQ(run.exitCode, 0);
  // The note goes to standard error and the exit code stays 0, so standard output is still pure
  // JSON for the parser below.
  EXPECT_EQ(run.err, "qztool: QZRILL2.CFG: not found; the categories have no names\n");
  EXPECT_EQ(nlohmann::json::parse(run.out)["categories"][0]["name"], "");
}

// The installer writes only numbered files for a multi-node door: without -c the report and
// the export take the lowest node's names and say so once; with -c nothing stands in.
TEST(QztoolReport, AMultiNodeDoorGivesTheLowestNumberedConfigurationsNames) {
  TempDir door;
  door.Write("QZDATA.DAT", PackQuestions(ReportQuestions()));
  // Ten against two tells numeric from alphabetical order: as text, QZRILL10.CFG would sort before
  // QZRILL2.CFG. QZRILLX.CFG has no number after the name and must not be considered.
  door.Write("QZRILL10.CFG", ConfigBytes({"Node ten"}));
  door.Write("qzrill2.cfg", ConfigBytes({"Node two"}));
  door.Write("QZRILLX.CFG", ConfigBytes({"Not a node"}));
  for (const char* command : {"report", "export"}) {
    testing::ProgramRun run = Qztool(door, {command});
    ASSERT_EQ(run.exitCode, 0) << command << run.err;
    EXPECT_EQ(run.err,
              "qztool: QZRILL.CFG: not found; the category names are those of QZRILL2.CFG\n")
        << command;
    EXPECT_NE(run.out.find("Node two"), std::string::npos) << command << run.out;
  }
  // Node 3 was asked for by number, so the names of node 2 may not be used in its place.
  testing::ProgramRun chosen = Qztool(door, {"-c", "3", "report"});
  EXPECT_EQ(chosen.err, "qztool: QZRILL3.CFG: not found; the categories have no names\n");
  // Once the plain file exists it is preferred to the numbered ones, and the note goes away.
  door.Write("QZRILL.CFG", ConfigBytes({"Single node"}));
  testing::ProgramRun plain = Qztool(door, {"report"});
  EXPECT_EQ(plain.err, "");
  EXPECT_NE(plain.out.find("Single node"), std::string::npos);
}

TEST(QztoolHelp, ProgramAndEverySubcommandHaveHelp) {
  TempDir door;
  testing::ProgramRun top = Qztool(door, {"--help"});
  EXPECT_EQ(top.exitCode, 0);
  // A new subcommand has to be added to this list by hand; the test does not notice one that is
  // absent from it.
  for (const char* sub : {"report", "check", "export", "import", "demo", "questions", "dump",
                          "generate", "merge", "compact", "undo-import"}) {
    EXPECT_NE(top.out.find(sub), std::string::npos) << sub;
    testing::ProgramRun help = Qztool(door, {sub, "--help"});
    EXPECT_EQ(help.exitCode, 0) << sub;
    EXPECT_NE(help.out.find(std::string("qztool ") + sub), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
  }
}

TEST(QztoolHelp, HelpFitsEightyColumnsBrokenBetweenWords) {
  TempDir door;
  // The first element spells out its type so that the element type of the list can be deduced; the
  // others can then be bare braces.
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"--help-all"},
                                        {"merge", "--help"},
                                        {"import", "--help"}}) {
    testing::ProgramRun help = Qztool(door, args);
    ASSERT_EQ(help.exitCode, 0) << args[0];
    std::string words;
    for (size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      std::string line = help.out.substr(start, end - start);
      EXPECT_LE(line.size(), 80u) << line;
      // A blank at the end of a line would mean that the break was made after the space instead of
      // in its place.
      EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
    }
  }
  // A long description goes on under itself, whole words on each line.
  testing::ProgramRun top = Qztool(door, {"--help"});
  // Thirty spaces are the column where the descriptions start, so the continuation lines up under
  // the text and not under the subcommand's name.
  EXPECT_NE(
      top.out.find("\n" + std::string(30, ' ') + "players' question flags along in QZUSER.DAT and"),
      std::string::npos)
      << top.out;
  // "  merge   one two three" has 23 characters and fits in 24; " four" would make it 28. The rest
  // is indented by 10, the column where the description began.
  EXPECT_EQ(WrapHelp("  merge   one two three four\n", 24),
            "  merge   one two three\n          four\n");
  // A word of 21 characters does not fit in a width of 10 and is left whole on its own line, since
  // breaks come only between words.
  EXPECT_EQ(WrapHelp("Averyveryverylongword and more\n", 10), "Averyveryverylongword\nand more\n");
}

TEST(QztoolHelp, VersionAndAMissingDoorDirectoryAreSaidPlainly) {
  TempDir door;
  testing::ProgramRun version = RunProgram(QZ_QZTOOL_PATH, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("qztool (Quizzarillovanta) ") + QZ_VERSION + "\n");
  std::string missing = door.File("missing");
  // Started through RunProgram so that the test itself chooses the directory after -C. A missing
  // directory and a plain file in its place get different messages, both naming the path as it was
  // given.
  testing::ProgramRun report = RunProgram(QZ_QZTOOL_PATH, {"-C", missing, "report"});
  EXPECT_EQ(report.exitCode, 2);
  EXPECT_EQ(report.err, "qztool: " + missing + ": directory not found\n");
  door.Write("plain", "x");
  testing::ProgramRun file = RunProgram(QZ_QZTOOL_PATH, {"-C", door.File("plain"), "export"});
  EXPECT_EQ(file.err, "qztool: " + door.File("plain") + ": not a directory\n");
}

TEST(QztoolDump, RefusesFilesThatAreNoQuestionFile) {
  TempDir door;
  // The mixed-case name must still be recognised as the player file, whose records would make no
  // sense shown as questions.
  door.Write("QzUser.dat", PackPlayers(std::vector<PlayerRecord>(2)));
  // With every byte 255, the length bytes read 255 too, more than the 76 or 35 characters that
  // text fields hold. Unlike the player file, this one has to be recognised by its content.
  std::string notRecords(297, '\xff');
  door.Write("OTHER.DAT", notRecords);
  door.Write("QZDATA.DAT", PackQuestions(testing::NumberedQuestions(2)) + "x");
  struct Case {
    const char* file;
    const char* why;  // empty: dumped
  } cases[] = {
      {"QzUser.dat", "the player file, not a question file"},
      {"OTHER.DAT", "not a question file: the first record's text lengths do not fit their fields"},
      {"QZDATA.DAT", ""}};
  for (const Case& c : cases) {
    testing::ProgramRun run = RunProgram(QZ_QZTOOL_PATH, {"dump", door.File(c.file)});
    if (*c.why) {
      EXPECT_EQ(run.exitCode, 2) << c.file;
      EXPECT_EQ(run.err, "qztool: " + door.File(c.file) + ": " + c.why + "\n");
      EXPECT_EQ(run.out, "") << c.file;
    } else {
      // The stray byte after two whole records does not stop dump, though export refuses such a
      // file. Only the presence of output is checked.
      EXPECT_NE(run.out, "") << c.file;  // a damaged question file is still shown
    }
  }
}

TEST(QztoolHelp, UsageErrorsAreOneLineOnStandardError) {
  TempDir door;
  // In turn: no subcommand, an unknown one, a missing argument, an unknown format and a target
  // that import does not accept.
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"frobnicate"},
                                        {"import"},
                                        {"export", "--format", "xml"},
                                        {"import", "x.csv", "--into", "UPLOAD.BAK"}}) {
    testing::ProgramRun run = Qztool(door, args);
    EXPECT_EQ(run.exitCode, 2);
    // rfind with position 0 can match only at the very start, so this tests the prefix.
    EXPECT_EQ(run.err.rfind("qztool: ", 0), 0u) << run.err;
    // The first newline is also the last character, which makes it exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// The door's lock keeps writers out while another process holds it, and readers go on. A writer
// that is refused leaves with exit code 3, distinct from 2 for bad input, so an event can tell
// "try again later" from "mend the file".
TEST(QztoolLock, WritersRefuseWhileTheEditorRunsAndGoOnOnceItIsKilled) {
  TempDir door;
  std::string old = PackQuestions(testing::NumberedQuestions(2));
  door.Write("QZDATA.DAT", old);
  door.Write("in.csv", ",4,,New?,,Yes,,\n");
  pid_t editor = HoldLockInChild(door);
  ASSERT_GT(editor, 0);
  // Taken while the child holds the lock, so the lock file is already in the list and the
  // comparison below shows only what the refused commands left. UPLOAD.DAT does not exist yet, so
  // generate would also be caught creating it.
  std::vector<std::string> before = door.List();
  testing::ProgramRun refused = Qztool(door, {"import", door.File("in.csv")});
  testing::ProgramRun generate = Qztool(door, {"generate", "3", door.File("UPLOAD.DAT")});
  testing::ProgramRun merge = Qztool(door, {"merge"});
  testing::ProgramRun compact = Qztool(door, {"compact", "UPLOAD.DAT"});
  // Readers go on.
  testing::ProgramRun report = Qztool(door, {"report"});
  // SIGKILL gives the holder no chance to clean up. Waiting for it matters as well: once it has
  // been reaped its lock is gone, so the last import cannot run into a process that is still
  // dying. All runs that need the lock held have to come before this.
  kill(editor, SIGKILL);
  waitpid(editor, nullptr, 0);

  std::string held = "not changed; the door directory is in use by QZM, process " +
                     std::to_string(editor) + " (QZM.LCK)\n";
  EXPECT_EQ(refused.exitCode, 3);
  EXPECT_EQ(refused.err, "qztool: QZDATA.DAT: " + held);
  EXPECT_EQ(generate.exitCode, 3);
  // generate was given a path and repeats it; the other commands name the file within the door.
  EXPECT_EQ(generate.err, "qztool: " + door.File("UPLOAD.DAT") + ": " + held);
  EXPECT_EQ(merge.exitCode, 3);
  EXPECT_EQ(merge.err, "qztool: QZDATA.DAT: " + held);
  EXPECT_EQ(compact.exitCode, 3);
  EXPECT_EQ(compact.err, "qztool: UPLOAD.DAT: " + held);
  // Not even the "Rewriting" line may appear, so the lock has to be taken before the save reports
  // progress.
  EXPECT_EQ(merge.out + compact.out, "");
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(door.Read("QZDATA.DAT"), old);
  EXPECT_EQ(door.List(), before);

  // The kernel dropped the killed holder's lock; its name left in the file means nothing.
  testing::ProgramRun after = Qztool(door, {"import", door.File("in.csv")});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(UnpackQuestions(door.Read("QZDATA.DAT")).size(), 3u);
}

// A door as a night's play leaves it: numbers with gaps and repeats, players with flags on
// every byte (stale ones past the last question too), uploads, and maybe an earlier backup.
void LayPlayedDoor(const TempDir& door, bool oldBackup) {
  std::vector<QuestionRecord> questions = testing::NumberedQuestions(7);
  // The Numbers become 1, 2, 9, 4, 5, 2, 7: a gap, a repeat and a wrong order, which a save has to
  // deal with.
  questions[2].number = 9;
  questions[5].number = 2;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(questions));
  std::vector<PlayerRecord> players(4);
  for (size_t p = 0; p < players.size(); ++p) {
    // A different fill for each player, 0x41 to 0x44, shows up records that are swapped or data
    // that is not carried over.
    players[p].playerData.fill(uint8_t(0x41 + p));
    // The flags run through 0 to 4 with a shift per player: 0, 2, 4, 1, 3 for the first and 1, 3,
    // 0, 2, 4 for the second. Neighbours always differ, so flags moved by one place or taken from
    // the next player are noticed.
    for (size_t k = 0; k < kQuestionFlagCount; ++k)
      players[p].questionFlags[k] = uint8_t((k * 7 + p) % 5);
  }
  door.Write("QZUSER.DAT", PackPlayers(players));
  std::vector<QuestionRecord> uploads = testing::NumberedQuestions(3);
  // Makes the uploads' texts differ from the door's own numbered questions, so it can be seen
  // which file a record came from.
  for (auto& u : uploads) u.question1.Set("Uploaded " + std::to_string(u.number));
  uploads[1].number = 12;  // as the game numbers them: on from its own count
  door.Write("UPLOAD.DAT", PackQuestions(uploads));
  if (oldBackup) door.Write("UPLOAD.BAK", PackQuestions(testing::NumberedQuestions(2)));
}

// Every file of the door but the lock file, which only qztool takes here, with its bytes.
std::map<std::string, std::string> DoorFiles(const TempDir& door) {
  std::map<std::string, std::string> files;
  // File names are the keys, so comparing two maps also finds files that are missing, extra or
  // spelled differently.
  for (const std::string& name : door.List())
    if (name != kDoorLockFile) files[name] = door.Read(name);
  return files;
}

// The editor is the reference: tool and editor each work on an identical door, and all resulting
// files must match byte for byte, including players and backups. A change to how one of them saves
// has to hold for the other.
TEST(QztoolSave, MergeAndCompactWriteWhatTheEditorWritesWithoutChanges) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* keys;  // the editor run without changes that does the same
    bool oldBackup;
    const char* output;
  };
  // The digit in the keys picks the file, 1 for QZDATA.DAT and 2 for UPLOAD.DAT; M then merges and
  // S saves. Merging gives 10 records, the 7 of the door and 3 uploads. It is tried with and
  // without an UPLOAD.BAK from before, since the backup is then extended or new.
  const Case cases[] = {
      {"first merge",
       {"merge"},
       "1<Esc>M",
       false,
       "Rewriting QZDATA.DAT.....Done.\n10 Records Written.\n3 uploads added to QZDATA.DAT.\n"},
      {"later merge",
       {"merge"},
       "1<Esc>M",
       true,
       "Rewriting QZDATA.DAT.....Done.\n10 Records Written.\n3 uploads added to QZDATA.DAT.\n"},
      {"compact",
       {"compact"},
       "1<Esc>S",
       false,
       "Rewriting QZDATA.DAT.....Done.\n7 Records Written.\n"},
      {"compact of the uploads",
       {"compact", "upload.dat"},
       "2<Esc>S",
       false,
       "Rewriting UPLOAD.DAT.....Done.\n3 Records Written.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir byTool, byEditor;
    LayPlayedDoor(byTool, c.oldBackup);
    LayPlayedDoor(byEditor, c.oldBackup);
    std::map<std::string, std::string> before = DoorFiles(byTool);

    testing::ProgramRun run = Qztool(byTool, c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.output);
    EXPECT_EQ(run.err, "");

    // The editor runs inside the test process on scripted keys. The console refers to the backend,
    // so the backend is declared first and outlives it.
    ScriptedBackend backend;
    testing::Script(backend, c.keys);
    Console console(backend);
    ProgramOutcome outcome = RunEditor(console, byEditor.Path(), {});
    ASSERT_EQ(outcome.exitCode, 0);

    std::map<std::string, std::string> afterTool = DoorFiles(byTool);
    // Compared whole: a dump of the bytes would bury the difference.
    EXPECT_TRUE(afterTool != before);
    EXPECT_TRUE(afterTool == DoorFiles(byEditor));
  }
}

// A merge with nothing to merge is no error: it says so, rewrites the 7 questions and ends with
// exit code 0.
TEST(QztoolSave, MergeWithoutUploadsCompactsAsTheEditorDoes) {
  TempDir door;
  LayPlayedDoor(door, true);
  std::string uploads = door.Read("UPLOAD.DAT");
  std::remove(door.File("UPLOAD.DAT").c_str());
  testing::ProgramRun merge = Qztool(door, {"merge"});
  ASSERT_EQ(merge.exitCode, 0) << merge.err;
  EXPECT_EQ(merge.out,
            "UPLOAD.DAT not found.\nRewriting QZDATA.DAT.....Done.\n7 Records Written.\n");
  EXPECT_EQ(UnpackQuestions(door.Read("QZDATA.DAT")).size(), 7u);
  EXPECT_EQ(UnpackQuestions(door.Read("UPLOAD.BAK")).size(), 2u);  // never appended to
}

TEST(QztoolSave, ErrorsAreOneLineAndNothingIsHalfWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* file;  // what is broken, as the message names it
    // Applied after the played door is laid, so each case has exactly one thing wrong with it.
    std::function<void(const TempDir&)> breakIt;
    const char* what;
  };
  const Case cases[] = {
      {"player file cut short",
       {"merge"},
       "QZUSER.DAT",
       [](const TempDir& d) { d.Append("QZUSER.DAT", "xyz"); },
       "ends in a partial record"},
      {"question file missing",
       {"compact"},
       "QZDATA.DAT",
       [](const TempDir& d) { std::remove(d.File("QZDATA.DAT").c_str()); },
       "not found"},
      {"uploads cut short",
       {"merge"},
       "UPLOAD.DAT",
       [](const TempDir& d) { d.Append("UPLOAD.DAT", "x"); },
       "ends in a partial record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door;
    LayPlayedDoor(door, true);
    c.breakIt(door);
    // The snapshot includes the damage, so the comparison below asks that the run neither changes
    // nor repairs anything.
    std::map<std::string, std::string> before = DoorFiles(door);
    testing::ProgramRun run = Qztool(door, c.args);
    EXPECT_EQ(run.exitCode, 2);
    std::string prefix = std::string("qztool: ") + c.file + ": " + c.what;
    // Only the start is fixed, so the message may go on after it, but the next check still holds
    // it to one line.
    EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(DoorFiles(door), before);
  }
}

// Ctrl-C or a kill noticed in the middle of a save, at each pass in turn: the run ends with
// the shell's code for the signal, the temporary files are gone and the door is as it was.
TEST(QztoolSave, AStopRequestedDuringASaveLeavesTheDoorAsItWas) {
  struct Case {
    const char* pass;
    int stopAtLook;  // the passes look once each on files this small
  };
  // The numbers follow the order of the passes in a merge: questions, players, backup. In the
  // later cases the earlier passes have already done their work, which must be undone as well.
  const Case cases[] = {{"questions", 1}, {"players", 2}, {"uploads' backup", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    TempDir door;
    LayPlayedDoor(door, true);
    const std::map<std::string, std::string> before = DoorFiles(door);
    // RunTool is called in this process so that the stop can be injected at an exact point, which
    // a real signal to a child could not do. Its two streams are therefore temporary files.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    ToolRun run;
    run.out = out;
    run.err = err;
    int looks = 0;
    // Gives 0 until the chosen look and the signal number from then on, as a real request would
    // stay set. For players, the first look gives 0 and the second SIGTERM.
    run.stopRequested = [&] { return ++looks >= c.stopAtLook ? SIGTERM : 0; };

    EXPECT_EQ(RunTool({"-C", door.Path(), "merge"}, run), 128 + SIGTERM);
    // A higher count would mean that the save went on working after it was told to stop.
    EXPECT_EQ(looks, c.stopAtLook) << "stopped at the first look after the request";
    EXPECT_TRUE(DoorFiles(door) == before);
    // Checked separately because DoorFiles leaves the lock file out.
    EXPECT_FALSE(door.Exists(kDoorLockFile));
    // The stream stands at the end of what was written, and C requires repositioning between
    // writing and reading the same stream.
    std::rewind(err);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_STREQ(line,
                 "qztool: QZDATA.DAT: stopped by a signal before the save was decided; nothing "
                 "was changed\n");
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace
}  // namespace qz

// What qztool import accepts of hand-made files and says of the door around them: lenient
// headers, standard input, a missing configuration file. Run as a process on small doors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace qz {
namespace {

using testing::PackQuestions;
using testing::Qztool;
using testing::TempDir;
using testing::UnpackQuestions;

// Headers as spreadsheets and hands write them: "Question" for Question1, spaces around the
// names, empty cells at the end of the header (and of its rows).
TEST(QztoolImportHeaders, HandMadeHeadersAreReadAndTheirLimitsSaid) {
  struct Case {
    const char* name;
    const char* csv;
    const char* err;  // "" when the two questions are taken
  };
  const Case cases[] = {
      {"Question for Question1", "Category,Question,Answer\n3,First?,One\n4,Second?,Two\n", ""},
      {"spaces around names", " Category ,  question1,Answer \n3,First?,One\n4,Second?,Two\n", ""},
      {"an empty cell at the end", "Category,Question1,Answer,\n3,First?,One,\n4,Second?,Two\n",
       ""},
      {"two empty cells, one filled below", "Category,Question1,Answer,,\n3,First?,One,,x\n",
       "line 2, column 5: text in a column that the header does not name\n"},
      {"an empty cell inside", "Category,,Question1,Answer\n3,,First?,One\n",
       "line 1, column 2: unknown column \"\"; the columns are Number, Category, CategoryName, "
       "Question1, Question2, Answer, UploadedBy and RealName\n"},
      {"Question and Question1", "Category,Question,Question1,Answer\n3,A?,B?,One\n",
       "line 1, column 3: column Question1 named twice\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door;
    door.Write("QZDATA.DAT", "");
    door.Write("in.csv", c.csv);
    testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv")});
    std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
    if (std::string(c.err).empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[0].question1.Text(), "First?");
      EXPECT_EQ(got[1].category, 4);
      EXPECT_EQ(got[1].answer.Text(), "TWO");
    } else {
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.err, "qztool: " + door.File("in.csv") + ": " + c.err);
      EXPECT_TRUE(got.empty());
    }
  }
}

// A spreadsheet's "Question" header is no export header: its leading "'" is text.
TEST(QztoolImportHeaders, ALenientHeaderIsNotTheExportsOwn) {
  TempDir door;
  door.Write("QZDATA.DAT", "");
  door.Write("in.csv",
             "Number,Category,CategoryName,Question,Question2,Answer,UploadedBy,RealName\n"
             "1,5,,'+' adds?,,YES,Sysop,Sysop\n");
  testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].question1.Text(), "'+' adds?");
}

// A CSV that libcsv's strict checking stops at is said as what is wrong and where, the
// never-closed quote at the line where it opened.
TEST(QztoolImportMessages, BrokenCsvQuotesAreSaidAsWhatIsWrongAndWhere) {
  struct Case {
    const char* name;
    const char* csv;
    const char* err;
  };
  const Case cases[] = {
      {"a quote inside an unquoted cell", "Category,Question1,Answer\n1,Say \"hi\"?,HI\n",
       "line 2, column 2: a quote inside a cell that does not begin with one; quote the whole "
       "cell and double the quotes inside (\"say \"\"hi\"\"\")"},
      {"text after a closing quote", "Category,Question1,Answer\n1,\"Say \"hi\" now?\",HI\n",
       "line 2, column 2: text after the quote that closes the cell, \"h\"; a quote inside a "
       "quoted cell is written twice (\"\")"},
      {"text after a quote closed lines later", "Category,Question1,Answer\n1,\"Two\nlines\"x,HI\n",
       "line 3, column 2: text after the quote that closes the cell (the cell's quote opened on "
       "line 2), \"x\"; a quote inside a quoted cell is written twice (\"\")"},
      {"a quote never closed", "Category,Question1,Answer\n1,Q?,A\n1,\"Open,B\n1,Q2?,C\n",
       "line 3, column 2: a quote that opens a cell and is never closed; the file ends inside "
       "it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door;
    door.Write("QZDATA.DAT", "");
    door.Write("in.csv", c.csv);
    testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "qztool: " + door.File("in.csv") + ": " + c.err + "\n");
    EXPECT_EQ(door.Read("QZDATA.DAT"), "");
  }
}

// The Open Trivia Database sends its answer on one line: each message names the result and
// its member, not only line 1.
TEST(QztoolImportMessages, OneLineJsonNamesTheResultAndTheMember) {
  // Five results, the fourth with `fourth` as its question.
  auto answer = [](const std::string& fourth) {
    std::string results;
    for (int i = 0; i < 5; ++i)
      results += std::string(i ? "," : "") +
                 "{\"type\":\"boolean\",\"category\":\"c\",\"question\":\"" +
                 (i == 3 ? fourth : "Question " + std::to_string(i) + "?") +
                 "\",\"correct_answer\":\"True\",\"incorrect_answers\":[\"False\"]}";
    return "{\"response_code\":0,\"results\":[" + results + "]}";
  };
  TempDir door;
  door.Write("QZDATA.DAT", "");
  door.Write("api.json", answer("Home \\u2302?"));
  testing::ProgramRun run = Qztool(door, {"import", door.File("api.json"), "--category", "2"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qztool: " + door.File("api.json") +
                         ": line 1, results[3].question: character 6: \"\xE2\x8C\x82\" would be "
                         "byte 127 (DEL), a control code on callers' terminals; use "
                         "--transliterate or another character\n");
  // A duplicate inside the file is named by its result too.
  door.Write("api.json", answer("QUESTION 1"));
  run = Qztool(door, {"import", door.File("api.json"), "--category", "2", "--skip-duplicates"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("api.json line 1, results[3] left out, the same as line 1, results[1]"),
            std::string::npos)
      << run.out;
}

// Spreadsheets where the comma is the decimal mark write ";" between cells, some a tab: the
// first line says which, when it has no comma outside quotes.
TEST(QztoolImportInput, SemicolonAndTabSeparatorsAreTakenFromTheFirstLine) {
  struct Case {
    const char* name;
    const char* csv;
    const char* answer;  // of the first question
  };
  const Case cases[] = {
      {"semicolons", "Answer;Question1;Category\n2,5;\"Half of 5; in decimals?\";3\nB;Q?;4\n",
       "2,5"},
      {"tabs", "Answer\tQuestion1\tCategory\n2,5\tHalf of 5, in decimals?\t3\nB\tQ?\t4\n", "2,5"},
      {"a semicolon in a comma file's quoted header",
       "Answer,\"Question1\",Category\n\"A;B\",Q; really?,3\nB,Q?,4\n", "A;B"},
      // The first row has no comma: a decimal comma there would make it a comma file.
      {"headerless, in the export's order", "1;3;;Q?;;B;;\n2;4;;Half of 5?;;2,5;;\n", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door;
    door.Write("QZDATA.DAT", "");
    door.Write("in.csv", c.csv);
    testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].answer.Text(), c.answer);
    EXPECT_EQ(got[0].category, 3);
    EXPECT_EQ(got[1].category, 4);
  }
}

// A file saved as Latin-1 or Windows-1252 is refused with the way to read it, and read
// with --encoding latin1: "é" (0xE9), curly quotes (0x93, 0x94) and "€" (0x80).
TEST(QztoolImportInput, Latin1FilesAreNamedAndReadWithTheEncodingOption) {
  TempDir door;
  door.Write("QZDATA.DAT", "");
  door.Write("in.csv",
             "Category,Question1,Answer\n3,Caf\xE9 \x93"
             "au lait\x94?,\x80 5\n");
  testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qztool: " + door.File("in.csv") +
                         ": line 2, column 2 (Question1): character 4: not valid UTF-8; if the "
                         "file is Latin-1 or Windows-1252, use --encoding latin1\n");
  run = Qztool(door, {"import", door.File("in.csv"), "--encoding", "latin1", "--transliterate"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].question1.Text(), "Caf\x82 \"au lait\"?");  // é is code page 437's 0x82
  EXPECT_EQ(got[0].answer.Text(), "EUR 5");
}

TEST(QztoolImportInput, DashReadsStandardInput) {
  TempDir door;
  door.Write("QZDATA.DAT", "");
  door.Write("pack.txt", "What is 6 x 7?*42\n");
  testing::ProgramRun run =
      testing::RunProgram("/bin/sh", {"-c", std::string(QZ_QZTOOL_PATH) + " -C '" + door.Path() +
                                                "' import - --format star --category 2 < '" +
                                                door.File("pack.txt") + "'"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1 question added to QZDATA.DAT as number 1.\n");
  std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].answer.Text(), "42");
}

// -c N for a file the door lacks: import says what report says.
TEST(QztoolImportInput, AMissingConfigurationFileIsSaidAsReportSaysIt) {
  TempDir door;
  door.Write("QZDATA.DAT", PackQuestions(testing::NumberedQuestions(1)));
  door.Write("QZRILL.CFG", testing::ConfigBytes({"Science"}));
  door.Write("in.csv", "CategoryName,Question1,Answer\nScience,Q?,A\n");
  const std::string said = "qztool: QZRILL3.CFG: not found; the categories have no names\n";
  testing::ProgramRun report = Qztool(door, {"-c", "3", "report"});
  EXPECT_EQ(report.err, said);
  testing::ProgramRun run =
      Qztool(door, {"-c", "3", "import", door.File("in.csv"), "--category", "9", "--dry-run"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, said);
  // With the file there, the name is matched and nothing is said.
  run = Qztool(door, {"import", door.File("in.csv"), "--dry-run"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  door.Write("plain.csv", "Category,Question1,Answer\n2,Q?,A\n");
  run = Qztool(door, {"-c", "3", "import", door.File("plain.csv"), "--dry-run"});
  EXPECT_EQ(run.err, said);
}

}  // namespace
}  // namespace qz

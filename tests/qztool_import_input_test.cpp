// What qztool import accepts of hand-made files and says of the door around them: lenient
// headers, standard input, a missing configuration file. Run as a process on small doors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace qz {
namespace {

using testing::PackQuestions;
using testing::TempDir;
using testing::UnpackQuestions;

testing::ProgramRun Qztool(const TempDir& door, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", door.Path()});
  return testing::RunProgram(QZ_QZTOOL_PATH, args);
}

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

// qztool import --dry-run and the duplicates an import finds, run as a process on small door
// directories.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/door_lock.h"
#include "support/test_support.h"

namespace qz {
namespace {

using testing::HoldLockInChild;
using testing::MakeQuestion;
using testing::PackQuestions;
using testing::Qztool;
using testing::TempDir;
using testing::UnpackQuestions;

void LayDoor(const TempDir& door) {
  door.Write("QZDATA.DAT",
             PackQuestions({MakeQuestion(1, 1, "What is the capital of France?", "", "PARIS"),
                            MakeQuestion(2, 1, "What is 2 + 2?", "", "4")}));
  door.Write("UPLOAD.DAT",
             PackQuestions({MakeQuestion(1, 2, "Who wrote Hamlet?", "", "SHAKESPEARE")}));
}

// `text` with each "in.csv" the path that the test gives.
std::string WithPath(std::string text, const std::string& path) {
  // Moving on by path.size() steps over the text just put in. The path ends in in.csv itself, so a
  // search from the same place would find it again and never end.
  for (size_t at = 0; (at = text.find("in.csv", at)) != std::string::npos; at += path.size())
    text.replace(at, 6, path);
  return text;
}

// The last line of an output and the lines before it.
std::pair<std::string, std::string> SplitLastLine(const std::string& out, size_t lastLine) {
  // lastLine is an index from 0, and the line may stand anywhere in the output. With "a\nb\nc\n"
  // and 1, at becomes 2 and end 3, so the pair is "a\nc\n" and "b\n". The line must exist and end
  // in a newline.
  size_t at = 0;
  for (size_t line = 0; line < lastLine && at != std::string::npos; ++line)
    at = out.find('\n', at) + 1;
  size_t end = out.find('\n', at);
  return {out.substr(0, at) + out.substr(end + 1), out.substr(at, end + 1 - at)};
}

// A dry run prints what the import prints, line for line, but the line that says what was
// written; it writes nothing and takes no lock, so it runs while the editor holds the door.
TEST(QztoolImportDryRun, PrintsWhatTheImportWouldAndWritesNothing) {
  struct Case {
    const char* name;
    const char* csv;
    std::vector<std::string> options;
    int exitCode;
    const char* dryLine;   // what a dry run says in place of the import's line
    const char* realLine;  // that line of the import
    // Counted from 0. It is 1 where a line about transliterated text is printed first; lines about
    // left-out duplicates come after the summary, so they do not move it.
    size_t lineIndex;      // where both stand in standard output
  };
  const Case cases[] = {
      {"new questions",
       "Category,Question1,Answer\n3,Who painted Guernica?,Picasso\n3,Q?,A\n",
       {},
       0,
       "2 questions would be added to QZDATA.DAT as numbers 3 to 4; nothing written (dry "
       "run).\n",
       "2 questions added to QZDATA.DAT as numbers 3 to 4.\n",
       0},
      {"one, transliterated, into the uploads",
       "Category,Question1,Answer\n3,\xE2\x80\x9CQuoted\xE2\x80\x9D?,Yes\n",
       {"--transliterate", "--into", "UPLOAD.DAT"},
       0,
       "1 question would be added to UPLOAD.DAT as number 2; nothing written (dry run).\n",
       "1 question added to UPLOAD.DAT as number 2.\n",
       1},
      {"duplicates left out",
       "Category,Question1,Answer\n1,what is the capital of FRANCE,Paris\n3,New?,Yes\n3,New?,yes\n",
       {"--skip-duplicates"},
       0,
       "1 question would be added to QZDATA.DAT as number 3; nothing written (dry run).\n",
       "1 question added to QZDATA.DAT as number 3.\n",
       0},
      {"all of them duplicates",
       "Category,Question1,Answer\n1,What is 2+2?,4\n",
       {"--skip-duplicates"},
       0,
       "No questions to add from in.csv; QZDATA.DAT is unchanged (dry run).\n",
       "No questions to add from in.csv; QZDATA.DAT is unchanged.\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door;
    LayDoor(door);
    door.Write("in.csv", c.csv);
    // The option must stay at index 2, because the real run below drops it by that position.
    std::vector<std::string> args = {"import", door.File("in.csv"), "--dry-run"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string regular = door.Read("QZDATA.DAT"), uploads = door.Read("UPLOAD.DAT");
    pid_t editor = HoldLockInChild(door);
    ASSERT_GT(editor, 0);
    // Listed once the child has the lock, so whatever holding it adds to the directory is in both
    // listings.
    std::vector<std::string> before = door.List();
    testing::ProgramRun dry = Qztool(door, args);
    // SIGKILL cannot be ignored, and waitpid returns only when the child has ended. The real
    // import below must not start while the door is still held.
    kill(editor, SIGKILL);
    waitpid(editor, nullptr, 0);
    EXPECT_EQ(dry.exitCode, c.exitCode) << dry.err;
    EXPECT_EQ(door.Read("QZDATA.DAT"), regular);
    EXPECT_EQ(door.Read("UPLOAD.DAT"), uploads);
    EXPECT_EQ(door.List(), before);

    // The dry run left the files as they were, so the real import starts from the same door and
    // has to arrive at the same numbers.
    args.erase(args.begin() + 2);
    testing::ProgramRun real = Qztool(door, args);
    EXPECT_EQ(real.exitCode, c.exitCode) << real.err;
    EXPECT_EQ(real.err, dry.err);
    // Only the summary line may differ between the runs. It is cut out of both outputs and checked
    // against its own text, and what is left must be equal.
    auto [dryRest, dryLine] = SplitLastLine(dry.out, c.lineIndex);
    auto [realRest, realLine] = SplitLastLine(real.out, c.lineIndex);
    EXPECT_EQ(dryLine, WithPath(c.dryLine, door.File("in.csv")));
    EXPECT_EQ(realLine, WithPath(c.realLine, door.File("in.csv")));
    EXPECT_EQ(dryRest, realRest);
  }
}

TEST(QztoolImportDryRun, RefusesWhatTheImportRefuses) {
  TempDir door;
  LayDoor(door);
  door.Write("in.csv", "Category,Question1,Answer\n3,Fine?,Yes\n3,No answer?,\n");
  std::vector<std::string> before = door.List();
  testing::ProgramRun dry = Qztool(door, {"import", door.File("in.csv"), "--dry-run"});
  testing::ProgramRun real = Qztool(door, {"import", door.File("in.csv")});
  EXPECT_EQ(dry.exitCode, 2);
  EXPECT_EQ(dry.exitCode, real.exitCode);
  // Without this check, two runs that both said nothing would pass the comparison that follows.
  EXPECT_NE(dry.err, "");
  EXPECT_EQ(dry.err, real.err);
  EXPECT_EQ(dry.out + real.out, "");
  EXPECT_EQ(door.List(), before);
}

// Merge's rule at import: a question already in the file added to (and, for uploads, in
// QZDATA.DAT, which merge compares them with) or earlier in the input. Reported and added;
// left out and named with --skip-duplicates.
TEST(QztoolImportDuplicates, AreReportedOrLeftOutByMergesRule) {
  struct Case {
    const char* name;
    const char* csv;
    const char* into;
    bool skip;
    // By how many records the target grows. A duplicate counts here when skip is false, since it
    // is then reported but still added.
    size_t added;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"in the target, folded",
       "Category,Question1,Answer\n1,what is the capital of france,paris\n", "QZDATA.DAT", false, 1,
       "1 question added to QZDATA.DAT as number 3.\n",
       "qztool: in.csv: line 2: the same as QZDATA.DAT record 1: \"what is the capital of "
       "france\" PARIS\n"
       "qztool: in.csv: 1 question repeats a question of the door or of the file; "
       "--skip-duplicates leaves it out\n"},
      {"in the target and twice in the file, left out",
       "Category,Question1,Answer\n1,What is the capital of France?,PARIS\n5,Two?,B\n5,TWO,b\n",
       "QZDATA.DAT", true, 1,
       "1 question added to QZDATA.DAT as number 3.\n"
       "in.csv line 2 left out, the same as QZDATA.DAT record 1: \"What is the capital of "
       "France?\" PARIS\n"
       "in.csv line 4 left out, the same as line 3: \"TWO\" B\n"
       "2 questions left out as duplicates of questions in the door or earlier in in.csv.\n",
       ""},
      // Symbols that change what is asked are kept: 2 * 2 is no duplicate of 2 + 2.
      {"an operator apart", "Category,Question1,Answer\n1,What is 2 * 2?,4\n", "QZDATA.DAT", true,
       1, "1 question added to QZDATA.DAT as number 3.\n", ""},
      {"an upload already in QZDATA.DAT and one in UPLOAD.DAT",
       "Category,Question1,Answer\n1,What is 2 + 2?,4\n2,Who wrote Hamlet?,Shakespeare\n",
       "UPLOAD.DAT", true, 0,
       "No questions to add from in.csv; UPLOAD.DAT is unchanged.\n"
       "in.csv line 2 left out, the same as QZDATA.DAT record 2: \"What is 2 + 2?\" 4\n"
       "in.csv line 3 left out, the same as UPLOAD.DAT record 1: \"Who wrote Hamlet?\" "
       "SHAKESPEARE\n"
       "2 questions left out as duplicates of questions in the door or earlier in in.csv.\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door;
    LayDoor(door);
    door.Write("in.csv", c.csv);
    std::vector<std::string> args = {"import", door.File("in.csv"), "--into", c.into};
    if (c.skip) args.push_back("--skip-duplicates");
    // Counted before the run, so that the growth is measured in the file itself and not only read
    // from the summary.
    size_t had = UnpackQuestions(door.Read(c.into)).size();
    testing::ProgramRun run = Qztool(door, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, WithPath(c.out, door.File("in.csv")));
    EXPECT_EQ(run.err, WithPath(c.err, door.File("in.csv")));
    EXPECT_EQ(UnpackQuestions(door.Read(c.into)).size(), had + c.added);
  }
}

// The room left is counted after the duplicates are left out, as merge counts it.
TEST(QztoolImportDuplicates, AFileThatFitsWithoutItsDuplicatesIsTaken) {
  TempDir door;
  // Leaves room for exactly one question. With all three rows the file would hold 65537; without
  // the two that repeat questions 1 and 2 it comes to 65535, the limit itself.
  door.Write("QZDATA.DAT", PackQuestions(testing::NumberedQuestions(kMostQuestions - 1)));
  door.Write("in.csv",
             "Category,Question1,Question2,Answer\n"
             "1,Question 1,Second line 1,ANSWER 1\n"
             "1,A new one?,,YES\n"
             "1,Question 2,Second line 2,answer 2\n");
  testing::ProgramRun refused = Qztool(door, {"import", door.File("in.csv")});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("would hold more than 65535 questions"), std::string::npos)
      << refused.err;
  testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv"), "--skip-duplicates"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<QuestionRecord> after = UnpackQuestions(door.Read("QZDATA.DAT"));
  // Stops here on a wrong size, so back() is not called on an empty vector.
  ASSERT_EQ(after.size(), size_t(kMostQuestions));
  EXPECT_EQ(after.back().question1.Text(), "A new one?");
}

}  // namespace
}  // namespace qz

// The game's files as the game leaves them and the sysop's own files beside them: a merge run
// by another member of the door's group, a "UPLOAD.MRG" of the sysop's, what `check` says of
// a pending save and of a directory it cannot read, and the lock's messages.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/door_files.h"
#include "door/question_file.h"
#include "platform/dos_files.h"
#include "support/test_support.h"
#include "tool/tool.h"

namespace qz::testing {
namespace {

constexpr uid_t kGameUser = 4242;
constexpr uid_t kSysopUser = 4343;
constexpr gid_t kDoorGroup = 4200;

std::vector<QuestionRecord> Named(int count, const std::string& text) {
  auto records = NumberedQuestions(count);
  for (auto& r : records) r.question1.Set(text + " " + std::to_string(r.number));
  return records;
}

void LayDoor(const TempDir& door, bool uploads = true) {
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(4)));
  door.Write("QZUSER.DAT", PackPlayers(std::vector<PlayerRecord>(2)));
  if (uploads) door.Write("UPLOAD.DAT", PackQuestions(Named(2, "Uploaded")));
}

// qztool in-process, its standard error as text.
struct ToolResult {
  int exitCode = -1;
  std::string out, err;
};

std::string ReadBack(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

ToolResult Tool(const std::vector<std::string>& args) {
  ToolRun run;
  run.out = std::tmpfile();
  run.err = std::tmpfile();
  ToolResult result;
  result.exitCode = RunTool(args, run);
  result.out = ReadBack(run.out);
  result.err = ReadBack(run.err);
  return result;
}

// qztool as another user, from a copy that user can reach whatever the modes above the
// build directory.
class OtherUser {
 public:
  OtherUser() {
    if (geteuid() != 0) {
      why_ = "running as another user needs root";
    } else if (std::system("setpriv --version >/dev/null 2>&1") != 0) {
      why_ = "setpriv is not installed";
    } else {
      tool_ = bin_.AddProgram(QZ_QZTOOL_FILE);  // the program itself, not its start script
      why_ = bin_.WhyUnusableBy(kSysopUser, kDoorGroup);
    }
  }
  // Why the other user cannot run it here, or "".
  const std::string& WhyNot() const { return why_; }
  ProgramRun Run(uid_t user, const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"--reuid=" + std::to_string(user),
                                    "--regid=" + std::to_string(kDoorGroup), "--clear-groups",
                                    tool_};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/setpriv", all);
  }

 private:
  std::string why_;
  SharedDir bin_;
  std::string tool_;
};

void Own(const std::string& path, uid_t user, mode_t mode) {
  ASSERT_EQ(chown(path.c_str(), user, kDoorGroup), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The game (another user, umask 022) made the uploads readable by all and writable by itself
// only; the sysop's nightly merge runs as a member of the door's group. Where an older backup
// exists, the kernel refuses the sysop a hard link to the game's file.
TEST(GameFiles, AMergeByAnotherMemberOfTheDoorsGroupMergesTheGamesUploads) {
  OtherUser sysop;
  if (!sysop.WhyNot().empty()) GTEST_SKIP() << sysop.WhyNot();
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with UPLOAD.BAK" : "without UPLOAD.BAK");
    TempDir door;
    LayDoor(door);
    if (backup) door.Write("UPLOAD.BAK", PackQuestions(Named(1, "Old")));
    std::string uploads = door.Read("UPLOAD.DAT");
    std::string old = backup ? door.Read("UPLOAD.BAK") : "";
    Own(door.Path(), 0, 0770);
    for (const std::string& name : door.List()) Own(door.File(name), kGameUser, 0664);
    Own(door.File("UPLOAD.DAT"), kGameUser, 0644);
    if (backup) Own(door.File("UPLOAD.BAK"), kGameUser, 0644);

    ProgramRun run = sysop.Run(kSysopUser, {"-C", door.Path(), "merge"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(UnpackQuestions(door.Read("QZDATA.DAT")).size(), 6u) << run.out << run.err;
    EXPECT_EQ(door.Read("UPLOAD.BAK"), old + uploads);
    EXPECT_FALSE(door.Exists("UPLOAD.DAT"));
    EXPECT_FALSE(door.Exists("UPLOAD.MRG"));
    EXPECT_FALSE(door.Exists("UPLOAD.PIN"));
  }
}

// Uploads that are there but cannot be read are no "not found" and no success.
TEST(GameFiles, AMergeThatCannotReadTheUploadsSaysSoAndFails) {
  OtherUser sysop;
  if (!sysop.WhyNot().empty()) GTEST_SKIP() << sysop.WhyNot();
  TempDir door;
  LayDoor(door);
  Own(door.Path(), 0, 0770);
  for (const std::string& name : door.List()) Own(door.File(name), kGameUser, 0664);
  Own(door.File("UPLOAD.DAT"), kGameUser, 0600);
  std::string questions = door.Read("QZDATA.DAT");
  ProgramRun run = sysop.Run(kSysopUser, {"-C", door.Path(), "merge"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("UPLOAD.DAT"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(std::strerror(EACCES)), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("not found"), std::string::npos) << run.err;
  EXPECT_EQ(door.Read("QZDATA.DAT"), questions);
  EXPECT_TRUE(door.Exists("UPLOAD.DAT"));
}

TEST(GameFiles, ASysopsOwnUploadMrgIsNeverPutIntoTheUploads) {
  const char kNotes[] = "sysop notes: merge on friday\n";
  for (const char* command : {"merge", "import"}) {
    SCOPED_TRACE(command);
    TempDir door;
    LayDoor(door);
    door.Write("UPLOAD.BAK", PackQuestions(Named(1, "Old")));
    door.Write("UPLOAD.MRG", kNotes);
    door.Write("new.csv", "Category,Question1,Answer\n3,Imported?,YES\n");
    std::string uploads = door.Read("UPLOAD.DAT");
    std::vector<std::string> args = {"-C", door.Path(), command};
    if (std::string(command) == "import") args.push_back(door.File("new.csv"));
    ToolResult run = Tool(args);
    EXPECT_EQ(door.Read("UPLOAD.MRG"), kNotes);
    EXPECT_NE(run.err.find("UPLOAD.MRG"), std::string::npos) << run.err;
    if (std::string(command) == "merge") {
      // The merge needs that name: it stops before anything is written.
      EXPECT_NE(run.exitCode, 0);
      EXPECT_EQ(door.Read("UPLOAD.DAT"), uploads);
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(door.Read("UPLOAD.DAT"), uploads);
      EXPECT_EQ(UnpackQuestions(door.Read("QZDATA.DAT")).size(), 5u);
    }
  }
}

// At the limit of question numbers: the duplicates left out decide whether a merge fits.
TEST(GameFiles, AMergeThatFitsOnceItsDuplicatesAreLeftOutIsMade) {
  for (int fresh : {1, 2}) {
    SCOPED_TRACE(std::to_string(fresh) + " fresh upload(s)");
    TempDir door;
    door.Write("QZRILL.CFG", ConfigBytes());
    std::vector<QuestionRecord> regular = Named(int(kMostQuestions) - 1, "Question");
    door.Write("QZDATA.DAT", PackQuestions(regular));
    std::vector<QuestionRecord> uploads = {regular[0], regular[1]};  // two duplicates
    for (int n = 0; n < fresh; ++n)
      uploads.push_back(MakeQuestion(1, 1, "Fresh " + std::to_string(n), "", "NEW"));
    door.Write("UPLOAD.DAT", PackQuestions(uploads));
    ToolResult run = Tool({"-C", door.Path(), "merge", "--skip-duplicates"});
    if (fresh == 1) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(door.Read("QZDATA.DAT").size(), size_t(kMostQuestions) * kQuestionRecordSize);
      EXPECT_FALSE(door.Exists("UPLOAD.DAT"));
    } else {
      EXPECT_NE(run.exitCode, 0);
      EXPECT_NE(run.err.find("it would hold 65536 questions"), std::string::npos) << run.err;
      EXPECT_EQ(door.Read("UPLOAD.DAT"), PackQuestions(uploads));
      EXPECT_FALSE(door.Exists("data.tmp"));
    }
  }
}

TEST(GameFiles, CheckReportsAPendingSaveJournal) {
  TempDir door;
  LayDoor(door);
  door.Write("data.tmp", PackQuestions(NumberedQuestions(3)));
  door.Write("Player.TMP", PackPlayers(std::vector<PlayerRecord>(2)));
  door.Write(
      kJournalName,
      "QZM save journal 1\nreplace data.tmp QZDATA.DAT\nreplace Player.TMP QZUSER.DAT\nend\n");
  ToolResult run = Tool({"-C", door.Path(), "check"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("QZSAVE.JNL: pending save journal"), std::string::npos) << run.out;
}

TEST(GameFiles, CheckFailsInADirectoryItCannotRead) {
  OtherUser sysop;
  if (!sysop.WhyNot().empty()) GTEST_SKIP() << sysop.WhyNot();
  TempDir door;
  LayDoor(door);
  Own(door.Path(), 0, 0733);
  ProgramRun run = sysop.Run(kSysopUser, {"-C", door.Path(), "check"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qztool: " + door.Path() + ": the door directory cannot be read (" +
                         std::strerror(EACCES) + ")\n");
}

// What failed on what, with the system's words, whichever way the lock fails.
TEST(GameFiles, TheLocksMessagesSayWhatFailedWithTheSystemsWords) {
  for (int err : {EIO, EMFILE, ENOMEM}) {
    SCOPED_TRACE(std::strerror(err));
    TempDir door;
    LayDoor(door);
    std::string questions = door.Read("QZDATA.DAT");
    ToolResult run;
    {
      ScopedFileFault fault([&](std::string_view call, const std::string& path) {
        return call == "open" && path == door.Path() ? err : 0;
      });
      run = Tool({"-C", door.Path(), "compact"});
    }
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(std::strerror(err)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("locking the door directory with QZM.LCK"), std::string::npos)
        << run.err;
    EXPECT_EQ(door.Read("QZDATA.DAT"), questions);
  }
}

// A journal that cannot be written: the save is not decided, nothing changes, and the
// message keeps the system's words.
TEST(GameFiles, AJournalThatCannotBeWrittenIsReportedWithTheSystemsWords) {
  for (int err : {ENOSPC, EIO}) {
    SCOPED_TRACE(std::strerror(err));
    TempDir door;
    LayDoor(door);
    std::string questions = door.Read("QZDATA.DAT");
    ToolResult run;
    {
      // The first open of the journal is the opening's look for a pending one.
      int opens = 0;
      ScopedFileFault fault([&](std::string_view call, const std::string& path) {
        return call == "open" && path.ends_with(kJournalName) && ++opens > 1 ? err : 0;
      });
      run = Tool({"-C", door.Path(), "compact"});
    }
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("putting the new files in place"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::strerror(err)), std::string::npos) << run.err;
    EXPECT_EQ(door.Read("QZDATA.DAT"), questions);
    EXPECT_FALSE(door.Exists(kJournalName));
    EXPECT_FALSE(door.Exists("data.tmp"));
  }
}

}  // namespace
}  // namespace qz::testing

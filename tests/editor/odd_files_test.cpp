// Files that are not what they seem: links, devices and pipes in the files' places, files
// too long to number, and runs asked to end in the middle of a long pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "door/private/save_journal.h"
#include "editor/editor.h"
#include "support/editor_flow.h"
#include "support/scripted_console.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

// A run stopped after it stored a change keeps that change in its recovery journal for the
// next start; every other file must be as it was.
std::vector<std::string> WithoutRecoveryJournal(std::vector<std::string> names) {
  names.erase(std::remove(names.begin(), names.end(), "QZDATA.RCV"), names.end());
  return names;
}

void LayDoor(const TempDir& door, int questions = 4) {
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(questions)));
  door.Write("QZUSER.DAT", PackPlayers(std::vector<PlayerRecord>(2)));
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(LinkedFiles, ASaveReplacesTheFilesTheLinksPointToAndKeepsTheLinks) {
  TempDir door, shared;
  LayDoor(door);
  auto questions = NumberedQuestions(4);
  shared.Write("questions.bin", PackQuestions(questions));
  shared.Write("players.bin", door.Read("QZUSER.DAT"));
  ASSERT_EQ(chmod(shared.File("questions.bin").c_str(), 0604), 0);
  ASSERT_EQ(unlink(door.File("QZDATA.DAT").c_str()), 0);
  ASSERT_EQ(unlink(door.File("QZUSER.DAT").c_str()), 0);
  ASSERT_EQ(symlink(shared.File("questions.bin").c_str(), door.File("QZDATA.DAT").c_str()), 0);
  std::string relative =
      "../" + shared.Path().substr(shared.Path().rfind('/') + 1) + "/players.bin";
  ASSERT_EQ(symlink(relative.c_str(), door.File("QZUSER.DAT").c_str()), 0);  // a relative link
  // Two saves, each deleting the first question: the second must find the link again.
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    EditorRun run;
    RunKeys(door, "1D<Esc>S", run);
    ASSERT_EQ(run.outcome.exitCode, 0) << ::testing::PrintToString(run.outcome.afterword);
    questions.erase(questions.begin());
    for (size_t i = 0; i < questions.size(); ++i) questions[i].number = uint16_t(i + 1);
    EXPECT_TRUE(IsLink(door.File("QZDATA.DAT")));
    EXPECT_TRUE(IsLink(door.File("QZUSER.DAT")));
    EXPECT_EQ(UnpackQuestions(shared.Read("questions.bin")), questions);
    EXPECT_EQ(shared.Read("players.bin").size(), 2 * kPlayerRecordSize);
    EXPECT_EQ(door.List(), (std::vector<std::string>{"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT"}));
    EXPECT_EQ(shared.List(), (std::vector<std::string>{"players.bin", "questions.bin"}));
    struct stat st {};
    ASSERT_EQ(stat(shared.File("questions.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
  }
}

TEST(LinkedFiles, ACategoryMoveReplacesTheLinkedFile) {
  TempDir door, shared;
  LayDoor(door);
  shared.Write("questions.bin", door.Read("QZDATA.DAT"));
  ASSERT_EQ(unlink(door.File("QZDATA.DAT").c_str()), 0);
  ASSERT_EQ(symlink(shared.File("questions.bin").c_str(), door.File("QZDATA.DAT").c_str()), 0);
  EditorRun run;
  RunKeys(door, "1C1<Enter>9<Enter><Esc>A", run);
  ASSERT_EQ(run.outcome.exitCode, 0) << ::testing::PrintToString(run.outcome.afterword);
  EXPECT_TRUE(IsLink(door.File("QZDATA.DAT")));
  EXPECT_EQ(UnpackQuestions(shared.Read("questions.bin"))[0].category, 9);
  EXPECT_EQ(shared.List(), std::vector<std::string>{"questions.bin"});
}

// Every file of the editor with a device or a pipe in its place: refused with a run-time
// error that names the file, and nothing changes.
TEST(OddFiles, DevicesAndPipesInTheFilesPlacesAreRefusedByName) {
  enum Kind { kZeroDevice, kPipe };
  struct Case {
    const char* name;
    Kind kind;
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {"QZDATA.DAT", kZeroDevice, "1",
       "Runtime error 5 at counting the questions of QZDATA.DAT, which is not a regular file"},
      {"QZDATA.DAT", kPipe, "1",
       "Runtime error 5 at counting the questions of QZDATA.DAT, which is not a regular file"},
      {"QZRILL.CFG", kZeroDevice, "",
       "Runtime error 5 at reading QZRILL.CFG, which is not a regular file"},
      {"QZRILL.CFG", kPipe, "",
       "Runtime error 5 at reading QZRILL.CFG, which is not a regular file"},
      {"QZSAVE.JNL", kPipe, "",
       "Runtime error 5 at completing the interrupted save of QZSAVE.JNL, which is not a "
       "regular file"},
      {"QZUSER.DAT", kZeroDevice, "1D<Esc>S",
       "Runtime error 5 at opening the player file QZUSER.DAT, which is not a regular file"},
      {"UPLOAD.DAT", kPipe, "2",
       "Runtime error 5 at counting the questions of UPLOAD.DAT, which is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.kind == kPipe ? " pipe" : " /dev/zero"));
    TempDir door;
    LayDoor(door);
    unlink(door.File(c.name).c_str());
    if (c.kind == kPipe) {
      ASSERT_EQ(mkfifo(door.File(c.name).c_str(), 0644), 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", door.File(c.name).c_str()), 0);
    }
    auto before = door.List();
    EditorRun run;
    RunKeys(door, c.keys, run);
    EXPECT_EQ(run.outcome.exitCode, 5);
    EXPECT_EQ(run.outcome.afterword, std::vector<std::string>{c.message});
    EXPECT_EQ(WithoutRecoveryJournal(door.List()), before);
  }
}

TEST(OddFiles, AQuestionBeyondNumber65535IsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    int regular;
    int uploads;
    const char* keys;
    const char* refusal;  // nullptr: saved
  };
  const Case cases[] = {
      {"one too many, one deleted", 65536, 0, "1D<Esc>S", nullptr},
      {"one too many", 65536, 0, "1<Esc>S",
       "QZDATA.DAT not saved: it would hold 65536 questions, and question numbers end at "
       "65535. Nothing was written."},
      {"one too many after a merge", 65535, 1, "1<Esc>M",
       "QZDATA.DAT not saved: it would hold 65536 questions, and question numbers end at "
       "65535. Nothing was written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door;
    LayDoor(door, 0);
    // Copies of one record: the numbers do not matter before a save.
    std::string one = PackQuestions({MakeQuestion(1, 1, "Q")});
    std::string regular;
    regular.reserve(one.size() * size_t(c.regular));
    for (int i = 0; i < c.regular; ++i) regular += one;
    door.Write("QZDATA.DAT", regular);
    if (c.uploads > 0) door.Write("UPLOAD.DAT", one);
    auto before = door.List();
    EditorRun run;
    RunKeys(door, c.keys, run);
    if (c.refusal == nullptr) {
      EXPECT_EQ(run.outcome.exitCode, 0);
      auto saved = UnpackQuestions(door.Read("QZDATA.DAT"));
      ASSERT_EQ(saved.size(), 65535u);
      EXPECT_EQ(saved.back().number, 65535);
      continue;
    }
    EXPECT_EQ(run.outcome.exitCode, kExitSaveRefused);
    EXPECT_EQ(run.outcome.afterword, std::vector<std::string>{c.refusal});
    EXPECT_EQ(door.List(), before);
    EXPECT_TRUE(door.Read("QZDATA.DAT") == regular);
  }
}

// A request to end (a signal on a terminal) during a long pass over the file ends the run
// there, and a save that had not been decided leaves every file as it was.
TEST(LongPasses, EndWhenAskedAndLeaveTheFilesAsTheyWere) {
  struct Case {
    const char* name;
    const char* keys;
    int endAtCheck;  // the check of the run at which the request comes
  };
  const Case cases[] = {
      {"counting", "1", 1},
      {"search", "1Snowhere<Enter>B", 2},
      {"save", "1D<Esc>S", 2},
      {"category move", "1C1<Enter>9<Enter>", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door;
    LayDoor(door, 5000);  // the counting pass checks once, after 4096 records
    auto before = door.List();
    std::string questions = door.Read("QZDATA.DAT");
    std::string players = door.Read("QZUSER.DAT");
    EditorRun run;
    int checks = 0;
    run.backend.onStopCheck = [&] {
      if (++checks == c.endAtCheck) throw ProgramStop{128 + 15, ""};
    };
    RunKeys(door, c.keys, run);
    EXPECT_EQ(run.outcome.exitCode, 128 + 15);
    EXPECT_EQ(checks, c.endAtCheck);
    EXPECT_EQ(WithoutRecoveryJournal(door.List()), before);
    EXPECT_TRUE(door.Read("QZDATA.DAT") == questions);
    EXPECT_TRUE(door.Read("QZUSER.DAT") == players);
  }
}

}  // namespace
}  // namespace qz::testing

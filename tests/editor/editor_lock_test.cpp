// One editor per door directory, and what a killed save leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "door/door_lock.h"
#include "door/private/save_journal.h"
#include "editor/editor.h"
#include "support/editor_flow.h"
#include "support/scripted_console.h"
#include "support/test_support.h"
#include "support/tmux_driver.h"

namespace qz::testing {
namespace {

void LayDoor(const TempDir& door) {
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(4)));
  door.Write("QZUSER.DAT", PackPlayers(std::vector<PlayerRecord>(2)));
}

std::vector<std::string> Without(std::vector<std::string> names, const std::string& name) {
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  return names;
}

bool WaitForProcessEnd(pid_t pid) {
  for (int i = 0; i < 300; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A real QZM on a terminal holds the door; a second one is turned away before it reads,
// writes, creates or deletes anything, and is let in once the first was killed outright.
TEST(OneEditorPerDoor, ASecondEditorIsRefusedUntilTheFirstIsGone) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  TempDir door;
  LayDoor(door);
  TmuxSession tmux;
  ASSERT_TRUE(tmux.StartShell(door.Path(), "xterm-256color")) << tmux.LastCapture();
  tmux.TypeLine(CommandNotingPid(QZ_QZM_PATH));
  ASSERT_TRUE(tmux.WaitFor("Select the Data File To Edit:")) << tmux.LastCapture();
  const pid_t first = std::stoi(door.Read("qzm.pid"));
  // A leftover of a killed save, which an editor that got in would remove.
  door.Write("data.tmp", "left by a killed save");
  const auto before = door.List();

  // The message names what the first one has open: nothing yet, then the file chosen.
  const std::string firstQzm = "QZM, process " + std::to_string(first);
  EditorRun refused;
  RunKeys(door, "1<Esc>S", refused);
  EXPECT_EQ(refused.outcome.exitCode, kExitLockHeld);
  EXPECT_EQ(refused.outcome.afterword,
            std::vector<std::string>{"The door is in use by " + firstQzm +
                                     ", with no question file open yet."});
  EXPECT_EQ(refused.backend.Pending(), 3u) << "the refused editor read keys";
  EXPECT_EQ(door.List(), before);
  EXPECT_EQ(door.Read("data.tmp"), "left by a killed save");

  tmux.SendText("1");  // the first one opens QZDATA.DAT; polled until it has said so
  EditorRun refusedAgain;
  for (int i = 0;
       i < 100 && refusedAgain.outcome.afterword !=
                      std::vector<std::string>{"QZDATA.DAT is being edited by " + firstQzm + "."};
       ++i) {
    refusedAgain = EditorRun{};
    RunKeys(door, "1<Esc>S", refusedAgain);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(refusedAgain.outcome.afterword,
            std::vector<std::string>{"QZDATA.DAT is being edited by " + firstQzm + "."});
  EXPECT_EQ(refusedAgain.outcome.exitCode, kExitLockHeld);

  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(WaitForProcessEnd(first));
  EditorRun admitted;
  RunKeys(door, "1<Esc>A", admitted);
  EXPECT_EQ(admitted.outcome.exitCode, 0);
  // The lock file the killed editor left behind goes with the one that got in.
  EXPECT_EQ(door.List(), Without(Without(before, "data.tmp"), "QZM.LCK"));
  EXPECT_FALSE(door.Exists("data.tmp"));
}

// Two users of one group share a door directory, each with umask 077, as a sysop and the
// BBS's own account do. Whatever stands under "QZM.LCK" (a killed holder's private file, a
// hard link to a file elsewhere, a directory), the editor of one holds the door against the
// other's qztool, nothing outside the door is written, and a kill frees it.
TEST(OneEditorPerDoor, TwoUsersOfAGroupShareTheLockWhateverStandsUnderItsName) {
  if (geteuid() != 0) GTEST_SKIP() << "running as two users needs root";
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  if (std::system("setpriv --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "setpriv is not installed";
  const std::string userA = "--reuid=4242", userB = "--reuid=4343", group = "--regid=4200";
  // The users start copies: the build may lie under a directory closed to them.
  SharedDir programs;
  const std::string qzm = programs.AddProgram(QZ_QZM_FILE);
  const std::string qztool = programs.AddProgram(QZ_QZTOOL_FILE);
  for (uid_t user : {4242u, 4343u}) {
    const std::string why = programs.WhyUnusableBy(user, 4200);
    if (!why.empty()) GTEST_SKIP() << "the programs cannot be put where the users reach: " << why;
  }
  const struct {
    const char* name;
    std::function<void(const TempDir& door, const TempDir& elsewhere)> lay;
    bool named;  // the refused one learns who holds the door
  } cases[] = {
      {"user B's private file, left by a kill",
       [](const TempDir& door, const TempDir&) {
         door.Write("QZM.LCK", "QZM\n99999\n");
         ASSERT_EQ(chown(door.File("QZM.LCK").c_str(), 4343, 4200), 0);
         ASSERT_EQ(chmod(door.File("QZM.LCK").c_str(), 0600), 0);
       },
       true},
      {"a hard link to user B's file elsewhere",
       [](const TempDir& door, const TempDir& elsewhere) {
         elsewhere.Write("notes", "B's own file");
         ASSERT_EQ(chown(elsewhere.File("notes").c_str(), 4343, 4343), 0);
         ASSERT_EQ(link(elsewhere.File("notes").c_str(), door.File("QZM.LCK").c_str()), 0);
       },
       true},
      {"a directory of user B",
       [](const TempDir& door, const TempDir&) {
         ASSERT_EQ(mkdir(door.File("QZM.LCK").c_str(), 0700), 0);
         ASSERT_EQ(chown(door.File("QZM.LCK").c_str(), 4343, 4200), 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door, elsewhere;
    LayDoor(door);
    ASSERT_EQ(chown(door.Path().c_str(), 0, 4200), 0);
    ASSERT_EQ(chmod(door.Path().c_str(), 0770), 0);
    for (const std::string& name : door.List()) {
      ASSERT_EQ(chown(door.File(name).c_str(), 0, 4200), 0);
      ASSERT_EQ(chmod(door.File(name).c_str(), 0660), 0);
    }
    c.lay(door, elsewhere);

    TmuxSession tmux;
    ASSERT_TRUE(tmux.StartShell(door.Path(), "xterm-256color")) << tmux.LastCapture();
    tmux.TypeLine("setpriv " + userA + " " + group +
                  " --clear-groups sh -c 'umask 077; echo $$ > qzm.pid; exec \"$0\"' " + qzm);
    ASSERT_TRUE(tmux.WaitFor("Select the Data File To Edit:")) << tmux.LastCapture();
    const pid_t editor = std::stoi(door.Read("qzm.pid"));
    const std::vector<std::string> tool = {userB, group,       "--clear-groups", qztool,
                                           "-C",  door.Path(), "merge"};
    ProgramRun refused = RunProgram("/usr/bin/setpriv", tool);
    EXPECT_EQ(refused.exitCode, kExitDoorInUse);
    EXPECT_EQ(refused.err, "qztool: QZDATA.DAT: not changed; the door directory is in use by " +
                               (c.named ? "QZM, process " + std::to_string(editor)
                                        : std::string("another program")) +
                               " (QZM.LCK)\n");
    EditorRun root;  // a third user, in-process
    RunKeys(door, "1<Esc>S", root);
    EXPECT_EQ(root.outcome.exitCode, kExitLockHeld);
    if (door.Exists("QZM.LCK") && c.named) {
      struct stat st {};
      ASSERT_EQ(stat(door.File("QZM.LCK").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 4242u) << "the holder's own name, written whole";
    }

    ASSERT_EQ(kill(editor, SIGKILL), 0);
    ASSERT_TRUE(WaitForProcessEnd(editor));
    ProgramRun admitted = RunProgram("/usr/bin/setpriv", tool);
    EXPECT_EQ(admitted.exitCode, 0) << admitted.err;
    EXPECT_EQ(UnpackQuestions(door.Read("QZDATA.DAT")).size(), 4u);
    if (elsewhere.Exists("notes")) {
      EXPECT_EQ(elsewhere.Read("notes"), "B's own file");
    }
  }
}

// The temporary files of a save killed before its journal was written belong to no file;
// they go at the next start. Beside a journal that had to be set aside they may be all that
// is left of the last save, and stay. Uploads a merge set aside under "UPLOAD.MRG" are no
// temporary file: they are put back as "UPLOAD.DAT" (fat_door_test.cpp); a "UPLOAD.MRG"
// that no merge noted is the sysop's, and stays where it is.
TEST(OneEditorPerDoor, LeftoverTemporariesGoUnlessAJournalWasSetAside) {
  const std::vector<std::string> leftovers = {"data.tmp", "Player.TMP", "UPLOAD.TMP", "QZDATA.RC$",
                                              "UPLOAD.RC$"};
  for (bool brokenJournal : {false, true}) {
    SCOPED_TRACE(brokenJournal ? "beside a broken journal" : "no journal");
    TempDir door;
    LayDoor(door);
    for (const std::string& name : leftovers) door.Write(name, "partial");
    door.Write("UPLOAD.MRG", "sysop's notes");
    if (brokenJournal) door.Write(kJournalName, "QZM save journal 1\nreplace a b\nend\n");
    EditorRun run;
    RunKeys(door, "1<Esc>A", run);
    EXPECT_EQ(run.outcome.exitCode, 0);
    for (const std::string& name : leftovers) EXPECT_EQ(door.Exists(name), brokenJournal) << name;
    EXPECT_EQ(door.Read("UPLOAD.MRG"), "sysop's notes");
    EXPECT_FALSE(door.Exists("UPLOAD.DAT"));
    if (!brokenJournal) {
      EXPECT_EQ(std::count(run.outcome.afterword.begin(), run.outcome.afterword.end(),
                           "UPLOAD.MRG was not made by a merge, so it was left alone."),
                1);
    }
    EXPECT_EQ(door.Read("QZDATA.DAT"), PackQuestions(NumberedQuestions(4)));
  }
}

}  // namespace
}  // namespace qz::testing

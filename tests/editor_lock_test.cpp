// One editor per door directory, and what a killed save leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/scripted_console.h"
#include "door/door_lock.h"
#include "door/save_journal.h"
#include "editor/editor.h"
#include "editor_flow.h"
#include "test_support.h"
#include "tmux_driver.h"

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

  EditorRun refused;
  RunKeys(door, "1<Esc>S", refused);
  EXPECT_EQ(refused.outcome.exitCode, 3);
  EXPECT_EQ(refused.outcome.afterword,
            std::vector<std::string>{"QZDATA.DAT is being edited by QZM, process " +
                                     std::to_string(first) + "."});
  EXPECT_EQ(refused.backend.Pending(), 3u) << "the refused editor read keys";
  EXPECT_EQ(door.List(), before);
  EXPECT_EQ(door.Read("data.tmp"), "left by a killed save");

  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(WaitForProcessEnd(first));
  EditorRun admitted;
  RunKeys(door, "1<Esc>A", admitted);
  EXPECT_EQ(admitted.outcome.exitCode, 0);
  // The lock file the killed editor left behind goes with the one that got in.
  EXPECT_EQ(door.List(), Without(Without(before, "data.tmp"), "QZM.LCK"));
  EXPECT_FALSE(door.Exists("data.tmp"));
}

// The temporary files of a save killed before its journal was written belong to no file;
// they go at the next start. Beside a journal that had to be set aside they may be all that
// is left of the last save, and stay. Uploads a merge set aside under "UPLOAD.MRG" are no
// temporary file: they are put back as "UPLOAD.DAT".
TEST(OneEditorPerDoor, LeftoverTemporariesGoUnlessAJournalWasSetAside) {
  const std::vector<std::string> leftovers = {"data.tmp", "Player.TMP", "UPLOAD.TMP", "UPLOAD.MRG"};
  for (bool brokenJournal : {false, true}) {
    SCOPED_TRACE(brokenJournal ? "beside a broken journal" : "no journal");
    TempDir door;
    LayDoor(door);
    for (const std::string& name : leftovers) door.Write(name, "partial");
    if (brokenJournal) door.Write(kJournalName, "QZM save journal 1\nreplace a b\nend\n");
    EditorRun run;
    RunKeys(door, "1<Esc>A", run);
    EXPECT_EQ(run.outcome.exitCode, 0);
    for (const std::string& name : leftovers) EXPECT_EQ(door.Exists(name), brokenJournal) << name;
    EXPECT_EQ(door.Exists("UPLOAD.DAT"), !brokenJournal);
    if (!brokenJournal) {
      EXPECT_EQ(door.Read("UPLOAD.DAT"), "partial");
    }
    EXPECT_EQ(door.Read("QZDATA.DAT"), PackQuestions(NumberedQuestions(4)));
  }
}

}  // namespace
}  // namespace qz::testing

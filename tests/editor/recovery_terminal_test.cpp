// QZM on a real pseudo-terminal, stopped in the middle of its edits by a kill, a hangup, a
// termination request or the terminal going away: the next start gets every change back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "support/test_support.h"
#include "support/tmux_driver.h"

namespace qz::testing {
namespace {

using std::chrono::milliseconds;

// One step of the session: keys as tmux names them, and what the screen shows once the
// browsing loop has taken them (and stored any change they made).
struct Step {
  std::vector<std::string> keys;
  std::string shown;
  std::string gone;  // text that must have left the screen, or ""
};

// The same edits as the key script below: an edit, a deletion, a question moved, a category
// moved (with a pending edit in it), an answer edited and a deleted question edited.
const std::vector<Step> kSteps = {
    {{"1"}, "1 of 8", ""},
    {{"e", "X", "Y", "Enter"}, "XYQuestion 1", "Press ENTER"},
    {{"n"}, "2 of 8", ""},
    {{"d"}, "[DELETED]", ""},
    {{"n", "n"}, "4 of 8", ""},
    {{"m"}, "Move this Question", ""},
    {{"3", "Enter"}, "4 of 8", "Move this Question"},
    {{"c"}, "Move all questions FROM", ""},
    {{"1", "Enter"}, "Move them TO", ""},
    {{"7", "Enter"}, "4 of 8", "One moment"},
    {{"n"}, "5 of 8", ""},
    {{"e", "Down", "Down", "z", "z", "Enter"}, "ZZANSWER 5", "Press ENTER"},
    {{"g"}, "Enter Question Number", ""},
    {{"2", "Enter"}, "2 of 8", "Enter Question Number"},
    {{"e", "Down", "w", "Enter"}, "wSecond line 2", "Press ENTER"},
};
const char* const kScript =
    "1eXY<Enter>ndnnm3<Enter>c1<Enter>7<Enter>ne<Down><Down>zz<Enter>g2<Enter>e<Down>w<Enter>";

const char* const kDoorFiles[] = {"QZDATA.DAT", "QZUSER.DAT"};

void LayDoor(const TempDir& door) {
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(8)));
  std::vector<PlayerRecord> players(2);
  for (size_t p = 0; p < players.size(); ++p)
    for (size_t k = 0; k < kQuestionFlagCount; ++k)
      players[p].questionFlags[k] = uint8_t((k * 3 + p) % 7);
  door.Write("QZUSER.DAT", PackPlayers(players));
}

// Runs the key-script editor in `door` with `keys`; returns its exit code.
int RunScript(const TempDir& door, const std::string& keys) {
  door.Write("keys", keys);
  CommandResult r = RunCommand(
      {"sh", "-c",
       "cd " + ShellQuote(door.Path()) + " && exec " + ShellQuote(QZM_SCRIPT) + " keys"});
  return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : 128 + WTERMSIG(r.status);
}

std::vector<std::string> Contents(const TempDir& door) {
  std::vector<std::string> files;
  for (const char* name : kDoorFiles) files.push_back(door.Read(name));
  return files;
}

struct StopCase {
  const char* name;
  int signal;  // sent to QZM, or 0 to close its terminal
  bool recover;
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

class RecoveryOnTerminal : public ::testing::TestWithParam<StopCase> {};

TEST_P(RecoveryOnTerminal, StoppedSessionGivesItsChangesBack) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const StopCase& c = GetParam();
  TempDir door;
  LayDoor(door);
  TmuxSession tmux;
  ASSERT_TRUE(tmux.StartShell(door.Path(), "xterm-256color")) << tmux.LastCapture();
  tmux.TypeLine(CommandNotingPid(QZ_QZM_PATH));
  ASSERT_TRUE(tmux.WaitFor("Select the Data File To Edit:")) << tmux.LastCapture();
  for (const Step& step : kSteps) {
    tmux.SendKeys(step.keys);
    ASSERT_TRUE(tmux.WaitFor(step.shown)) << step.shown << " never came:\n" << tmux.LastCapture();
    if (!step.gone.empty()) {
      ASSERT_TRUE(tmux.WaitForGone(step.gone)) << step.gone << " stayed:\n" << tmux.LastCapture();
    }
  }
  ASSERT_TRUE(door.Exists("QZDATA.RCV"));
  const int pid = std::stoi(door.Read("qzm.pid"));
  if (c.signal != 0) {
    ::kill(pid, c.signal);
  } else {
    tmux.KillPane();
  }
  ASSERT_TRUE(WaitForProcessEnd(pid, milliseconds(3000)));
  const std::vector<std::string> interrupted = Contents(door);

  TempDir reference;
  LayDoor(reference);
  ASSERT_EQ(RunScript(reference, std::string(kScript) + "<Esc>S"), 0);

  // Declined changes are abandoned with A: a save would still renumber and clear flags.
  ASSERT_EQ(RunScript(door, c.recover ? "1Y<Esc>S" : "1N<Esc>A"), 0);
  EXPECT_EQ(Contents(door), c.recover ? Contents(reference) : interrupted);
  EXPECT_FALSE(door.Exists("QZDATA.RCV"));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, RecoveryOnTerminal,
    ::testing::Values(StopCase{"KillYes", SIGKILL, true}, StopCase{"HangupYes", SIGHUP, true},
                      StopCase{"TermYes", SIGTERM, true}, StopCase{"TerminalClosedYes", 0, true},
                      StopCase{"KillNo", SIGKILL, false}, StopCase{"TerminalClosedNo", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A hangup or a termination request that comes while a line is being typed, before ENTER:
// the line is kept as ENTER would keep it, and the next start offers it back.
TEST(RecoveryOnTerminal, AStopInTheMiddleOfTypingKeepsTheLine) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir door;
    LayDoor(door);
    TmuxSession tmux;
    ASSERT_TRUE(tmux.StartShell(door.Path(), "xterm-256color")) << tmux.LastCapture();
    tmux.TypeLine(CommandNotingPid(QZ_QZM_PATH));
    ASSERT_TRUE(tmux.WaitFor("Select the Data File To Edit:")) << tmux.LastCapture();
    tmux.SendKeys({"1"});
    ASSERT_TRUE(tmux.WaitFor("1 of 8")) << tmux.LastCapture();
    tmux.SendKeys({"e", "X", "Y"});
    ASSERT_TRUE(tmux.WaitFor("XYQuestion 1")) << tmux.LastCapture();
    const int pid = std::stoi(door.Read("qzm.pid"));
    ::kill(pid, signal);
    ASSERT_TRUE(WaitForProcessEnd(pid, milliseconds(3000)));
    ASSERT_TRUE(door.Exists("QZDATA.RCV"));

    ASSERT_EQ(RunScript(door, "1Y<Esc>S"), 0);
    auto questions = UnpackQuestions(door.Read("QZDATA.DAT"));
    ASSERT_EQ(questions.size(), 8u);
    EXPECT_EQ(questions[0].question1.Text(), "XYQuestion 1");
    EXPECT_FALSE(door.Exists("QZDATA.RCV"));
  }
}

}  // namespace
}  // namespace qz::testing

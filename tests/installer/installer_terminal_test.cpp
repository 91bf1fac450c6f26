// The installer program on a real pseudo-terminal (a detached tmux session): an operator
// answers the whole questionnaire, and the files land behind the mapped drive.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/installer_test_support.h"
#include "support/tmux_driver.h"

namespace qz::testing {
namespace {

// One step of a scripted dialogue. The prompts within a dialogue all differ, because an earlier
// question can still be on the pane while the next one is awaited, and a repeated text could be
// matched too early.
struct PromptAnswer {
  const char* prompt;
  const char* answer;
};

// Waits for each prompt in turn, then types its answer and Enter.
void Answer(TmuxSession& tmux, const std::vector<PromptAnswer>& dialogue) {
  // A fatal assertion returns only from this helper, not from the test that called it. Callers
  // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or a missing prompt would let the test go
  // on typing into the wrong question.
  for (const PromptAnswer& step : dialogue) {
    ASSERT_TRUE(tmux.WaitFor(step.prompt)) << "no prompt \"" << step.prompt << "\" on\n"
                                           << tmux.LastCapture();
    // Typing waits until the prompt has been seen, so an answer cannot reach the program before it
    // asks.
    tmux.TypeLine(step.answer);
  }
}

// The installer with drive C: mapped to `drive`, in a pane of its own (80x25 unless told). It runs
// in the test's own directory, which lies on no DOS drive.
void StartInstaller(TmuxSession& tmux, const std::string& drive, int cols = 80, int rows = 25) {
  // Callers need ASSERT_NO_FATAL_FAILURE here too: without a running program, every later wait
  // would only time out.
  ASSERT_TRUE(tmux.StartProgram(std::filesystem::current_path().string(),
                                {QZ_INSTALL_PROGRAM, "--drive", "C=" + drive}, "xterm-256color",
                                cols, rows));
}

using InstallerTerminalTest = InstallerTest;

TEST_F(InstallerTerminalTest, OperatorAnswersEveryQuestionAndTheFilesAreWritten) {
  // The skip returns from the test before a session object is constructed.
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartInstaller(tmux, drive.Path()));
  ASSERT_TRUE(tmux.WaitFor("press ENTER to continue with INSTALL")) << tmux.LastCapture();
  tmux.SendKeys({"Enter"});
  // The rejected "abc" makes the program ask again with a different text, which is why the second
  // step waits for "Invalid number" and not for the range. The 12 typed there is what the
  // configuration files must hold.
  ASSERT_NO_FATAL_FAILURE(Answer(tmux, {{"Valid range is 1 - 100 : ", "abc"},
                                        {"Invalid number. Try again : ", "12"},
                                        {"Valid range is 1 - 500 : ", "45"},
                                        {"(1-4) : ", "2"},
                                        {"Example: D:\\BBS\\NODE1 : ", "C:\\BBS\\NODE1"},
                                        {"Example: D:\\BBS\\NODE2 : ", "c:/bbs/node2\\"}}));
  // This question takes a single key without Enter, so it cannot be a step of Answer, which ends
  // each answer with Enter.
  ASSERT_TRUE(tmux.WaitFor("Press 1, 2 or 3")) << tmux.LastCapture();
  tmux.SendText("3");
  ASSERT_NO_FATAL_FAILURE(Answer(tmux, {{"example: C:\\BBS\\TRIVIA : ", "c:\\bbs\\trivia"},
                                        {"Example: C:\\BBS  : ", "C:\\BBS\\"},
                                        {"Example:  TRIVIA : ", "QUIZ"}}));
  // The summary joins the BBS directory and the batch name: "C:\BBS\" and "QUIZ" give
  // C:\BBS\QUIZ.BAT, with the typed trailing backslash not doubled.
  ASSERT_TRUE(tmux.WaitFor("C:\\BBS\\QUIZ.BAT")) << tmux.LastCapture();
  // The last two steps wait for the example file names in the questions. The answers say TOP
  // instead of SCORES, so their echo cannot pass for a prompt.
  ASSERT_NO_FATAL_FAILURE(Answer(tmux, {{"Example:  Tallowby BBS  : ", "Night Owl BBS"},
                                        {"Sysop? ", "Ann Operator"},
                                        {"SCORES.ANS", "C:\\BBS\\BULLET\\TOP.ANS"},
                                        {"SCORES.ASC", "C:\\BBS\\BULLET\\TOP.ASC"}}));
  ASSERT_TRUE(tmux.WaitFor("Press <R> to Record or <D> to discard.")) << tmux.LastCapture();
  tmux.SendText("r");
  ASSERT_TRUE(tmux.WaitFor("<Press Any Key to Exit>")) << tmux.LastCapture();
  // This has to be read before the final key, while the program's own screen is still up.
  EXPECT_NE(tmux.Capture().find("Setting Categories to Default Values.......Done."),
            std::string::npos);
  tmux.SendText("x");
  // The exit comes before the next capture, since the closing text is expected on the terminal
  // that the program has given back.
  ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();

  // On the restored terminal: where the files landed, and how to mount their drive.
  std::string after = tmux.Capture();
  // The line breaks on both sides make each path match a whole line of its own, indented by two,
  // and not a part of a longer path.
  for (const char* file : {"BBS/TRIVIA/QZRILL1.CFG", "BBS/TRIVIA/QZRILL2.CFG", "BBS/QUIZ.BAT"})
    EXPECT_NE(after.find("\n  " + drive.File(file) + "\n"), std::string::npos) << after;
  EXPECT_NE(after.find("  DOSBox:  mount C " + drive.Path() + "\n"), std::string::npos) << after;
  // The host path follows the prefix directly: a drive at /tmp/d gives "lredir C: linux\fs/tmp/d".
  EXPECT_NE(after.find("  dosemu:  lredir C: linux\\fs" + drive.Path() + "\n"), std::string::npos)
      << after;

  // The list must match exactly, so with two nodes an unnumbered QZRILL.CFG beside the numbered
  // files would fail here.
  EXPECT_EQ(ListDir(drive.File("BBS/TRIVIA")),
            (std::vector<std::string>{"QZRILL1.CFG", "QZRILL2.CFG"}));
  for (int node = 1; node <= 2; ++node) {
    std::vector<std::string> lines =
        SplitCrLfLines(Read("BBS/TRIVIA/QZRILL" + std::to_string(node) + ".CFG"));
    // A fatal check, because the indexing below would run past the end of a shorter file.
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], node == 1 ? "C:\\BBS\\NODE1\\" : "c:\\bbs\\node2\\");
    // Key 3 at the drop file question selects this name for both nodes.
    EXPECT_EQ(lines[1], "DOOR.SYS");
    // Indices 3 to 9, seven lines. The sysop comes before the BBS name here, although the
    // questions ask for them the other way round.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 10),
              (std::vector<std::string>{"12", "45", "Ann Operator", "Night Owl BBS",
                                        "C:\\BBS\\BULLET\\TOP.ANS", "C:\\BBS\\BULLET\\TOP.ASC",
                                        "Star Trek Trivia"}));
  }
  std::vector<std::string> batch = SplitCrLfLines(Read("BBS/QUIZ.BAT"));
  ASSERT_EQ(batch.size(), 17u);
  // The door directory typed as "c:\bbs\trivia" is split in two: a line that changes to the drive
  // and a CD without the drive letter. Both keep the typed lower case.
  EXPECT_EQ(batch[2], "c:\\");
  EXPECT_EQ(batch[3], "CD\\bbs\\trivia");
  EXPECT_EQ(batch[15], "CD\\bbs\\node2");
  EXPECT_EQ(batch[16], ":End");
}

TEST_F(InstallerTerminalTest, EscLeavesTheWelcomeTextInTheTerminal) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartInstaller(tmux, drive.Path()));
  ASSERT_TRUE(tmux.WaitFor("press ESC  to exit now.")) << tmux.LastCapture();
  // The "q" must be ignored. Were it to end the wait, the run would leave by another way than the
  // Escape being tested.
  tmux.SendText("q");
  tmux.SendKeys({"Escape"});
  ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Installation program for  Quizzarillovanta Door  v1.50"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Please exit INSTALL now and do so."), std::string::npos);
  // The drive's root holds just the directory it had before the run.
  EXPECT_EQ(drive.List(), (std::vector<std::string>{"BBS"}));
}

// On 80x24 the dialogue scrolls as on 80x25, and the question being asked stands on the last
// row with the cursor.
TEST_F(InstallerTerminalTest, ShortTerminalKeepsTheQuestionAskedInView) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartInstaller(tmux, drive.Path(), 80, 24));
  ASSERT_TRUE(tmux.WaitFor("press ENTER to continue with INSTALL")) << tmux.LastCapture();
  tmux.SendKeys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(Answer(tmux, {{"Valid range is 1 - 100 : ", "12"},
                                        {"Valid range is 1 - 500 : ", "45"},
                                        {"(1-4) : ", "2"},
                                        {"Example: D:\\BBS\\NODE1 : ", "C:\\BBS\\NODE1"},
                                        {"Example: D:\\BBS\\NODE2 : ", "C:\\BBS\\NODE2"}}));
  ASSERT_TRUE(tmux.WaitFor("Press 1, 2 or 3")) << tmux.LastCapture();
  // The prompt is indented by 16 and has 15 characters, so the cursor waits in column 16 + 15 + 1
  // = 32. Rows count from 1, which makes 24 the last one.
  EXPECT_TRUE(tmux.WaitForCursor(32, 24)) << tmux.LastCursor();
  EXPECT_NE(tmux.Row(24).find("Press 1, 2 or 3"), std::string::npos) << tmux.LastCapture();
  tmux.SendText("1");
  ASSERT_NO_FATAL_FAILURE(Answer(tmux, {{"example: C:\\BBS\\TRIVIA : ", "C:\\BBS\\TRIVIA"},
                                        {"Example: C:\\BBS  : ", "C:\\BBS"},
                                        {"Example:  TRIVIA : ", "TRIVIA"},
                                        {"Example:  Tallowby BBS  : ", "Night Owl BBS"},
                                        {"Sysop? ", "Ann Operator"},
                                        {"SCORES.ANS", "C:\\BBS\\BULLET\\TOP.ANS"},
                                        {"SCORES.ASC", "C:\\BBS\\BULLET\\TOP.ASC"}}));
  ASSERT_TRUE(tmux.WaitFor("Press <R> to Record or <D> to discard.")) << tmux.LastCapture();
  // Indent 6 and 63 characters of text put the cursor in column 70.
  EXPECT_TRUE(tmux.WaitForCursor(70, 24)) << tmux.LastCursor();
  EXPECT_NE(tmux.Row(24).find("Press <R> to Record or <D> to discard."), std::string::npos)
      << tmux.LastCapture();
  tmux.SendText("r");
  ASSERT_TRUE(tmux.WaitFor("<Press Any Key to Exit>")) << tmux.LastCapture();
  tmux.SendText("x");
  ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();
  // The batch file shows that the dialogue was not only drawn but also recorded on the shorter
  // terminal.
  EXPECT_TRUE(Exists("BBS/TRIVIA.BAT"));
}

TEST_F(InstallerTerminalTest, TooSmallTerminalSaysBothSizesUntilItGrows) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartInstaller(tmux, drive.Path(), 60, 20));
  ASSERT_TRUE(tmux.WaitFor("this one has 60 columns and 20 rows.")) << tmux.LastCapture();
  // The message is wrapped for the narrow pane: this first line is exactly 60 characters long and
  // fills the row.
  EXPECT_EQ(tmux.Row(1), "The terminal is too small: this program needs 80 columns and");
  EXPECT_EQ(tmux.Row(2), "24 rows; this one has 60 columns and 20 rows.");
  EXPECT_EQ(tmux.Row(3), "Please enlarge the window; the screen comes back at once.");
  // 80x24 is the smallest size that the message asks for, so this tests the limit itself. No key
  // is sent: the welcome screen has to appear because of the resize alone.
  ASSERT_TRUE(tmux.Resize(80, 24));
  ASSERT_TRUE(tmux.WaitFor("press ENTER to continue with INSTALL")) << tmux.LastCapture();
  tmux.SendKeys({"Escape"});
  ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();
}

TEST(InstallerCommandLine, HelpExplainsTheDriveOptionAndOtherArgumentsAreRefused) {
  // The status is in the form wait() reports, so it must be unpacked. A program ended by a signal
  // has no exit code and yields -1, which a normal exit cannot produce.
  auto exitCode = [](const CommandResult& r) {
    return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
  };
  CommandResult help = RunCommand({QZ_INSTALL_PROGRAM, "--help"});
  EXPECT_EQ(exitCode(help), 0);
  EXPECT_NE(help.out.find("--drive X=DIR"), std::string::npos) << help.out;
  CommandResult refused = RunCommand({QZ_INSTALL_PROGRAM, "extra"});
  EXPECT_EQ(exitCode(refused), kExitBadCommandLine);
  // Both streams are joined, so the test does not fix which of them carries the usage text.
  EXPECT_NE((refused.out + refused.err).find("Usage: install"), std::string::npos)
      << refused.out << refused.err;
  // The option is well formed, but its directory does not exist; that counts as a bad command line
  // as well.
  EXPECT_EQ(exitCode(RunCommand({QZ_INSTALL_PROGRAM, "--drive", "Q=/nonexistent/dir"})),
            kExitBadCommandLine);
}

}  // namespace
}  // namespace qz::testing

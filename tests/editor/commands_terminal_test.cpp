// The search, the moves, the report and the save through a real pseudo-terminal: QZM runs
// inside a detached tmux session, keys go in with send-keys and the screen comes back as text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/tmux_driver.h"

namespace qz::testing {
namespace {

TEST(CommandsOnATerminal, SearchMovesReportAndSave) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(access(QZ_QZM_PATH, X_OK), 0) << QZ_QZM_PATH;

  TempDir dir;
  dir.Write("QZRILL.CFG", ConfigBytes());
  const std::vector<QuestionRecord> questions = {
      MakeQuestion(1, 1, "What is the capital of France?", "", "Paris"),
      MakeQuestion(2, 2, "Who wrote Hamlet?", "", "Shakespeare"),
      MakeQuestion(3, 1, "Largest ocean on Earth?", "", "Pacific"),
      MakeQuestion(4, 3, "Boiling point of water in C?", "", "100"),
  };
  dir.Write("QZDATA.DAT", PackQuestions(questions));

  // Flags for questions 1 to 4; they must follow their questions when the file is renumbered.
  PlayerRecord player;
  player.questionFlags[0] = 1;
  player.questionFlags[1] = 1;
  player.questionFlags[3] = 1;
  dir.Write("QZUSER.DAT", PackPlayers({player}));

  TmuxSession tmux;
  // "screen" is the terminal type tmux gives its panes unless told otherwise.
  ASSERT_TRUE(tmux.StartProgram(dir.Path(), {QZ_QZM_PATH}, "screen"));
  ASSERT_TRUE(tmux.WaitFor("Press 1 or 2")) << tmux.LastCapture();
  tmux.SendText("1");
  ASSERT_TRUE(tmux.WaitFor("<R>eport")) << tmux.LastCapture();
  ASSERT_TRUE(tmux.WaitFor("1 of 4")) << tmux.LastCapture();

  // Search for a word of the third question, whatever its case.
  tmux.SendText("S");
  ASSERT_TRUE(tmux.WaitFor("Enter case insensitive text")) << tmux.LastCapture();
  tmux.TypeLine("OCEAN");
  ASSERT_TRUE(tmux.WaitFor("search from: <T>his Record")) << tmux.LastCapture();
  tmux.SendText("T");
  ASSERT_TRUE(tmux.WaitFor("Text found!")) << tmux.LastCapture();
  EXPECT_NE(tmux.Capture().find("Largest ocean on Earth?"), std::string::npos);
  EXPECT_NE(tmux.Capture().find("3 of 4"), std::string::npos);
  tmux.SendText("q");
  ASSERT_TRUE(tmux.WaitForGone("Text found!")) << tmux.LastCapture();

  // Move this question to category 2 (pending until a save).
  tmux.SendText("M");
  ASSERT_TRUE(tmux.WaitFor("Move this Question to Which Category?")) << tmux.LastCapture();
  tmux.TypeLine("2");
  ASSERT_TRUE(tmux.WaitFor("Category Number:2")) << tmux.LastCapture();
  EXPECT_NE(tmux.Capture().find("TV Sitcoms"), std::string::npos);

  // Move every question of category 1 to category 4: this rewrites the file at once.
  tmux.SendText("C");
  ASSERT_TRUE(tmux.WaitFor("Move all questions FROM which catergory?")) << tmux.LastCapture();
  tmux.TypeLine("1");
  ASSERT_TRUE(tmux.WaitFor("Move them TO which category?")) << tmux.LastCapture();
  tmux.TypeLine("4");
  ASSERT_TRUE(tmux.WaitFor("One moment, please...........Done.")) << tmux.LastCapture();
  // Back on the same question, and its pending move survived the rewrite.
  ASSERT_TRUE(tmux.WaitForGone("One moment, please")) << tmux.LastCapture();
  ASSERT_TRUE(tmux.WaitFor("Category Number:2")) << tmux.LastCapture();
  EXPECT_NE(tmux.Capture().find("Largest ocean on Earth?"), std::string::npos);

  // The report counts the file as it was opened.
  tmux.SendText("R");
  ASSERT_TRUE(tmux.WaitFor("Report on Question file QZDATA.DAT:")) << tmux.LastCapture();
  std::string report = tmux.Capture();
  EXPECT_NE(report.find("Total Questions in this File:.........................4"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Star Trek Trivia..................................2"), std::string::npos)
      << report;
  tmux.SendText(" ");
  ASSERT_TRUE(tmux.WaitFor("Largest ocean on Earth?")) << tmux.LastCapture();

  // Delete the second question and save: the pending move, the category move and the
  // deletion reach the disk together, numbered 1, 2, 3 in file order.
  tmux.SendText("G");
  ASSERT_TRUE(tmux.WaitFor("Goto....Enter Question Number")) << tmux.LastCapture();
  tmux.TypeLine("2");
  ASSERT_TRUE(tmux.WaitFor("2 of 4")) << tmux.LastCapture();
  tmux.SendText("D");
  ASSERT_TRUE(tmux.WaitFor("[DELETED]")) << tmux.LastCapture();
  tmux.SendText("q");
  ASSERT_TRUE(tmux.WaitFor("About to Save Changes to")) << tmux.LastCapture();
  tmux.SendText("s");
  ASSERT_TRUE(tmux.WaitFor("3 Records Written.")) << tmux.LastCapture();
  EXPECT_NE(tmux.Capture().find("Rewriting QZDATA.DAT.....Done."), std::string::npos)
      << tmux.LastCapture();
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();

  std::vector<QuestionRecord> expected = {questions[0], questions[2], questions[3]};
  expected[0].category = 4;  // moved with its category
  expected[1].category = 2;  // moved on its own after the category move
  for (size_t i = 0; i < expected.size(); ++i) expected[i].number = uint16_t(i + 1);
  EXPECT_EQ(UnpackQuestions(dir.Read("QZDATA.DAT")), expected);
  // Old questions 1, 3, 4 are now 1, 2, 3; byte 4 belongs to no question and is cleared.
  PlayerRecord moved = player;
  moved.questionFlags[1] = 0;
  moved.questionFlags[2] = 1;
  moved.questionFlags[3] = 0;
  EXPECT_EQ(dir.Read("QZUSER.DAT"), PackPlayers({moved}));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT"}));
}

}  // namespace
}  // namespace qz::testing

// Editing the answer line of a question through a real pseudo-terminal, with the keys an
// operator presses, down to the bytes that the save writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/tmux_driver.h"

namespace qz::testing {
namespace {

constexpr int kAnswerRow = 14;

// The answer as shown: row 14 between the two sides of the frame, which stand in columns 2
// and 79, so that the text starts in column 3.
std::string ShownAnswer(TmuxSession& tmux) {
  const std::string side = "\u2551";  // ║
  tmux.Capture();
  std::string row = tmux.Row(kAnswerRow);
  size_t left = row.find(side);
  size_t right = row.rfind(side);
  if (left == std::string::npos || right <= left) return "(no frame) " + row;
  return TrimRight(row.substr(left + side.size(), right - left - side.size()));
}

TEST(FieldEditorOnATerminal, ArrowsInsertAndDeleteEditTheAnswerThatIsSaved) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  const std::vector<QuestionRecord> questions = {
      MakeQuestion(1, 3, "Which city is the capital of France?", "Name the city.", "PARRIS",
                   "Uploader", "Real Name"),
      MakeQuestion(2, 5, "Second question", "", "SECOND", "Someone", "Some Body"),
  };
  const std::string before = PackQuestions(questions);
  door.Write("QZDATA.DAT", before);
  PlayerRecord player;
  player.playerData[0] = 'P';
  player.questionFlags[0] = 1;
  const std::string players = PackPlayers({player});
  door.Write("QZUSER.DAT", players);

  TmuxSession tmux;
  ASSERT_TRUE(tmux.StartProgram(door.Path(), {QZ_QZM_PATH}, "xterm-256color"));
  ASSERT_TRUE(tmux.WaitFor("Select the Data File To Edit:")) << tmux.LastCapture();
  tmux.SendText("1");
  ASSERT_TRUE(tmux.WaitFor("1 of 2")) << tmux.LastCapture();

  tmux.SendText("E");
  ASSERT_TRUE(tmux.WaitFor("Press ENTER to save changes, ESC to Abort")) << tmux.LastCapture();
  ASSERT_TRUE(tmux.WaitFor("Edit Mode: INSERT")) << tmux.LastCapture();
  EXPECT_TRUE(tmux.WaitForCursor(3, 10)) << tmux.LastCursor();

  // Down twice reaches the answer; End goes past its last letter. Lower case is stored and
  // shown as upper case on this line.
  tmux.SendKeys({"Down", "Down", "End"});
  tmux.SendText(", frence");
  ASSERT_TRUE(tmux.WaitFor("PARRIS, FRENCE")) << tmux.LastCapture();
  EXPECT_TRUE(tmux.WaitForCursor(3 + 14, kAnswerRow)) << tmux.LastCursor();

  // Back four to the wrong E, and over it in overwrite mode.
  tmux.SendKeys({"Left", "Left", "Left", "Left", "IC"});
  ASSERT_TRUE(tmux.WaitFor("Edit Mode: OVERWRITE")) << tmux.LastCapture();
  tmux.SendText("a");
  ASSERT_TRUE(tmux.WaitFor("PARRIS, FRANCE")) << tmux.LastCapture();
  EXPECT_TRUE(tmux.WaitForCursor(3 + 11, kAnswerRow)) << tmux.LastCursor();

  // From the start of the line to the doubled R, and Delete it.
  tmux.SendKeys({"Home", "Right", "Right", "Right", "DC"});
  ASSERT_TRUE(tmux.WaitFor("PARIS, FRANCE")) << tmux.LastCapture();
  EXPECT_TRUE(tmux.WaitForCursor(3 + 3, kAnswerRow)) << tmux.LastCursor();

  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("ESC to Abort")) << tmux.LastCapture();
  EXPECT_EQ(ShownAnswer(tmux), "PARIS, FRANCE") << tmux.LastCapture();
  EXPECT_EQ(tmux.LastCapture().find("Edit Mode"), std::string::npos) << tmux.LastCapture();

  // A second edit starts in insert mode again; ESC abandons it and brings back the answer
  // as it was shown, the first edit included.
  tmux.SendText("E");
  ASSERT_TRUE(tmux.WaitFor("Edit Mode: INSERT")) << tmux.LastCapture();
  tmux.SendKeys({"Down", "Down"});
  tmux.SendText("xyz");
  ASSERT_TRUE(tmux.WaitFor("XYZPARIS, FRANCE")) << tmux.LastCapture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("ESC to Abort")) << tmux.LastCapture();
  EXPECT_EQ(ShownAnswer(tmux), "PARIS, FRANCE") << tmux.LastCapture();

  tmux.SendText("Q");
  ASSERT_TRUE(tmux.WaitFor("About to Save Changes to")) << tmux.LastCapture();
  tmux.SendText("S");
  ASSERT_TRUE(tmux.WaitFor("2 Records Written.")) << tmux.LastCapture();
  ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();

  ExpectOnlyFirstAnswerChanged(before, door.Read("QZDATA.DAT"), "PARIS, FRANCE");
  EXPECT_EQ(door.Read("QZUSER.DAT"), players);
}

}  // namespace
}  // namespace qz::testing

// The search, the moves and the report through a real pseudo-terminal: QZM runs inside a
// detached tmux session, keys go in with send-keys and the screen comes back as text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "test_support.h"

namespace qz::testing {
namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// One tmux server of our own, on a socket no other test or person uses.
class TmuxSession {
 public:
  TmuxSession() : socket_("qzcmd-" + std::to_string(getpid())) {}
  ~TmuxSession() { Tmux("kill-server"); }

  void Start(const std::string& dir, const std::string& command) {
    Tmux("new-session -d -s qz -x 80 -y 25 -c '" + dir + "' '" + command + "'");
  }
  void Type(const std::string& text) { Tmux("send-keys -t qz -l '" + text + "'"); }
  void Press(const std::string& key) { Tmux("send-keys -t qz " + key); }
  std::string Screen() { return Tmux("capture-pane -p -t qz"); }

  // Polls the screen until `ready` holds; false after the timeout.
  bool WaitUntil(const std::function<bool(const std::string&)>& ready) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
  }
  bool WaitFor(const std::string& text) {
    return WaitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  bool WaitForGone(const std::string& text) {
    return WaitUntil([&](const std::string& s) { return s.find(text) == std::string::npos; });
  }

 private:
  std::string Tmux(const std::string& args) {
    return RunCommand("tmux -L " + socket_ + " " + args);
  }
  std::string socket_;
};

bool WaitForFile(const TempDir& dir, const std::string& name) {
  for (int i = 0; i < 375 && !dir.Exists(name); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  return dir.Exists(name);
}

TEST(CommandsOnATerminal, SearchMovesAndReport) {
  if (RunCommand("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  const std::string binary = std::string(QZ_BINARY_DIR) + "/QZM";
  ASSERT_EQ(access(binary.c_str(), X_OK), 0) << binary;

  TempDir dir;
  dir.Write("QZRILL.CFG", ConfigBytes());
  const std::vector<QuestionRecord> questions = {
      MakeQuestion(1, 1, "What is the capital of France?", "", "Paris"),
      MakeQuestion(2, 2, "Who wrote Hamlet?", "", "Shakespeare"),
      MakeQuestion(3, 1, "Largest ocean on Earth?", "", "Pacific"),
      MakeQuestion(4, 3, "Boiling point of water in C?", "", "100"),
  };
  dir.Write("QZDATA.DAT", PackQuestions(questions));

  TmuxSession tmux;
  tmux.Start(dir.Path(), binary + "; echo $? > exitcode");
  ASSERT_TRUE(tmux.WaitFor("Press 1 or 2")) << tmux.Screen();
  tmux.Type("1");
  ASSERT_TRUE(tmux.WaitFor("<R>eport")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("1 of 4")) << tmux.Screen();

  // Search for a word of the third question, whatever its case.
  tmux.Type("S");
  ASSERT_TRUE(tmux.WaitFor("Enter case insensitive text")) << tmux.Screen();
  tmux.Type("OCEAN");
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("search from: <T>his Record")) << tmux.Screen();
  tmux.Type("T");
  ASSERT_TRUE(tmux.WaitFor("Text found!")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Largest ocean on Earth?"), std::string::npos);
  EXPECT_NE(tmux.Screen().find("3 of 4"), std::string::npos);
  tmux.Type("q");
  ASSERT_TRUE(tmux.WaitForGone("Text found!")) << tmux.Screen();

  // Move this question to category 2 (pending until a save).
  tmux.Type("M");
  ASSERT_TRUE(tmux.WaitFor("Move this Question to Which Category?")) << tmux.Screen();
  tmux.Type("2");
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("Category Number:2")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("TV Sitcoms"), std::string::npos);

  // Move every question of category 1 to category 4: this rewrites the file at once.
  tmux.Type("C");
  ASSERT_TRUE(tmux.WaitFor("Move all questions FROM which catergory?")) << tmux.Screen();
  tmux.Type("1");
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("Move them TO which category?")) << tmux.Screen();
  tmux.Type("4");
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("One moment, please...........Done.")) << tmux.Screen();
  // Back on the same question, and its pending move survived the rewrite.
  ASSERT_TRUE(tmux.WaitForGone("One moment, please")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Category Number:2")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Largest ocean on Earth?"), std::string::npos);

  // The report counts the file as it was opened.
  tmux.Type("R");
  ASSERT_TRUE(tmux.WaitFor("Report on Question file QZDATA.DAT:")) << tmux.Screen();
  std::string report = tmux.Screen();
  EXPECT_NE(report.find("Total Questions in this File:.........................4"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Star Trek Trivia..................................2"), std::string::npos)
      << report;
  tmux.Type(" ");
  ASSERT_TRUE(tmux.WaitFor("Largest ocean on Earth?")) << tmux.Screen();

  // Abort at the save prompt: the pending move is dropped, and the category move is what
  // reaches the disk in this run, since it was written when it was made.
  tmux.Type("q");
  ASSERT_TRUE(tmux.WaitFor("About to Save Changes to")) << tmux.Screen();
  tmux.Type("a");
  ASSERT_TRUE(WaitForFile(dir, "exitcode"));
  EXPECT_EQ(dir.Read("exitcode"), "0\n");

  std::vector<QuestionRecord> expected = questions;
  expected[0].category = 4;
  expected[2].category = 4;
  EXPECT_EQ(UnpackQuestions(dir.Read("QZDATA.DAT")), expected);
  EXPECT_FALSE(dir.Exists("data.tmp"));
}

}  // namespace
}  // namespace qz::testing

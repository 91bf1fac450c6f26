// The installer program on a real pseudo-terminal (a detached tmux session): an operator
// answers the whole questionnaire, and the files land behind the mapped drive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "installer_test_support.h"

namespace qz::testing {
namespace {

// Makes text a single shell word in which nothing is expanded. A single quote cannot be escaped
// inside single quotes, so each one closes the quoting, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

// Runs `command` in a shell; returns its exit status and what it wrote to standard output.
int RunShell(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  // Reads to the end even when the caller wants no output, so the command cannot stall on a full
  // pipe while pclose waits for it.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    if (output != nullptr) output->append(buffer, n);
  int status = ::pclose(pipe);
  // A shell ended by a signal gives -1, which no exit status (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTmux() {
  return RunShell("command -v tmux >/dev/null 2>&1") == 0;
}

// One detached 80x25 tmux session on a server of its own.
class TmuxSession {
 public:
  explicit TmuxSession(const std::string& command) {
    static int counter = 0;
    // The process id separates test programs running at once and the counter separates sessions
    // within one, so the destructor's kill-server ends this session's server alone.
    socket_ = "qz-install-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    // The command may already hold quoted parts. This second layer is removed by the shell that
    // starts tmux, and the inner one by the shell in the pane.
    started_ = Tmux("new-session -d -x 80 -y 25 " + ShellQuote(command)) == 0;
  }
  ~TmuxSession() { Tmux("kill-server"); }

  bool Started() const { return started_; }
  std::string Screen() {
    std::string text;
    Tmux("capture-pane -p", &text);
    return text;
  }
  // Polls the pane until `text` shows, for at most `seconds`. The pane's rows come without
  // their trailing blanks, so those of `text` are not looked for.
  bool WaitFor(std::string text, double seconds = 15) {
    // If text is all blanks, npos + 1 wraps to 0 and the whole string is erased; an empty text
    // then matches the first screen.
    text.erase(text.find_last_not_of(' ') + 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      // Searches the whole screen, so text still standing from an earlier question matches at
      // once. A caller has to pick text that only the awaited step shows.
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // With -l tmux sends the characters as they are instead of looking them up as key names, and --
  // lets the text begin with a dash.
  void Type(const std::string& literal) { Tmux("send-keys -l -- " + ShellQuote(literal)); }
  // The name reaches the shell unquoted and tmux looks it up as a key, so it must be a plain word
  // such as Enter.
  void Key(const std::string& name) { Tmux("send-keys " + name); }
  // Waits for `prompt`, then types `answer` and Enter.
  void Answer(const std::string& prompt, const std::string& answer) {
    // A failed ASSERT returns from this method only; callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(WaitFor(prompt)) << "no prompt \"" << prompt << "\" on\n" << Screen();
    Type(answer);
    Key("Enter");
  }

 private:
  int Tmux(const std::string& args, std::string* output = nullptr) {
    // Dropping TMUX keeps a run started inside tmux from being treated as a nested session.
    return RunShell("env -u TMUX tmux -L " + socket_ + " " + args + " 2>/dev/null", output);
  }
  std::string socket_;
  bool started_ = false;
};

// The installer with drive C: mapped to `drive`, its exit status shown when it ends.
std::string InstallerCommand(const std::string& drive) {
  // The sleep keeps the pane alive after the installer ends; without it the session would close
  // and take the EXIT line with it.
  return "TERM=xterm-256color " + ShellQuote(QZ_INSTALL_PROGRAM) + " --drive " +
         ShellQuote("C=" + drive) + "; echo \"EXIT=$?\"; sleep 600";
}

// Splits at CR LF and drops a tail that lacks one: "a\r\nb" gives just "a". The size checks below
// therefore count finished lines.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

using InstallerTerminalTest = InstallerTest;

TEST_F(InstallerTerminalTest, OperatorAnswersEveryQuestionAndTheFilesAreWritten) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux(InstallerCommand(drive.Path()));
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("press ENTER to continue with INSTALL")) << tmux.Screen();
  tmux.Key("Enter");
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("Valid range is 1 - 100 : ", "abc"));
  // The letters must be refused with a prompt of their own; 12 is the value that reaches the
  // files.
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("Invalid number. Try again : ", "12"));
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("Valid range is 1 - 500 : ", "45"));
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("(1-4) : ", "2"));
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("Example: D:\\BBS\\NODE1 : ", "C:\\BBS\\NODE1"));
  // Forward slashes and a closing backslash, unlike node 1, to see how each form is carried into
  // the files.
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("Example: D:\\BBS\\NODE2 : ", "c:/bbs/node2\\"));
  ASSERT_TRUE(tmux.WaitFor("Press 1, 2 or 3")) << tmux.Screen();
  // Sent without Enter, as the menu acts on the key alone.
  tmux.Type("3");
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("example: C:\\BBS\\TRIVIA : ", "c:\\bbs\\trivia"));
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("Example: C:\\BBS  : ", "C:\\BBS\\"));
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("Example:  TRIVIA : ", "QUIZ"));
  ASSERT_TRUE(tmux.WaitFor("C:\\BBS\\QUIZ.BAT")) << tmux.Screen();
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("Example:  Tallowby BBS  : ", "Night Owl BBS"));
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("Sysop? ", "Ann Operator"));
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("SCORES.ANS", "C:\\BBS\\BULLET\\TOP.ANS"));
  ASSERT_NO_FATAL_FAILURE(tmux.Answer("SCORES.ASC", "C:\\BBS\\BULLET\\TOP.ASC"));
  ASSERT_TRUE(tmux.WaitFor("Press <R> to Record or <D> to discard.")) << tmux.Screen();
  tmux.Type("r");
  ASSERT_TRUE(tmux.WaitFor("<Press Any Key to Exit>")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Setting Categories to Default Values.......Done."),
            std::string::npos);
  tmux.Type("x");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();

  EXPECT_EQ(ListDir(drive.File("BBS/TRIVIA")),
            (std::vector<std::string>{"QZRILL1.CFG", "QZRILL2.CFG"}));
  for (int node = 1; node <= 2; ++node) {
    std::vector<std::string> lines =
        Lines(Read("BBS/TRIVIA/QZRILL" + std::to_string(node) + ".CFG"));
    ASSERT_EQ(lines.size(), 25u);
    // Node 1 gains the closing backslash its answer lacked; node 2 had one and stays as typed.
    EXPECT_EQ(lines[0], node == 1 ? "C:\\BBS\\NODE1\\" : "c:/bbs/node2\\");
    EXPECT_EQ(lines[1], "DOOR.SYS");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 10),
              (std::vector<std::string>{"12", "45", "Ann Operator", "Night Owl BBS",
                                        "C:\\BBS\\BULLET\\TOP.ANS", "C:\\BBS\\BULLET\\TOP.ASC",
                                        "Star Trek Trivia"}));
  }
  std::vector<std::string> batch = Lines(Read("BBS/QUIZ.BAT"));
  ASSERT_EQ(batch.size(), 17u);
  EXPECT_EQ(batch[2], "c:\\");
  EXPECT_EQ(batch[3], "CD\\bbs\\trivia");
  EXPECT_EQ(batch[15], "CD\\bbs/node2");
  EXPECT_EQ(batch[16], ":End");
}

TEST_F(InstallerTerminalTest, EscLeavesTheWelcomeTextInTheTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux(InstallerCommand(drive.Path()));
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("press ESC  to exit now.")) << tmux.Screen();
  // Another key goes first, so Escape has to work after it.
  tmux.Type("q");
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Installation program for  Quizzarillovanta Door  v1.50"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Please exit INSTALL now and do so."), std::string::npos);
  EXPECT_EQ(drive.List(), (std::vector<std::string>{"BBS"}));
}

TEST(InstallerCommandLine, HelpExplainsTheDriveOptionAndOtherArgumentsAreRefused) {
  std::string help;
  EXPECT_EQ(RunShell(ShellQuote(QZ_INSTALL_PROGRAM) + " --help", &help), 0);
  EXPECT_NE(help.find("--drive X=DIR"), std::string::npos) << help;
  std::string refused;
  // Standard input is empty, so a program that wrongly began asking questions could not wait for
  // the keyboard.
  EXPECT_EQ(RunShell(ShellQuote(QZ_INSTALL_PROGRAM) + " extra 2>&1 </dev/null", &refused), 2);
  EXPECT_NE(refused.find("Usage: install"), std::string::npos) << refused;
  EXPECT_EQ(RunShell(ShellQuote(QZ_INSTALL_PROGRAM) + " --drive Q=/nonexistent/dir 2>&1", &refused),
            2);
}

}  // namespace
}  // namespace qz::testing

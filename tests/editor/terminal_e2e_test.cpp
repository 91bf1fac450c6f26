// QZM on a real pseudo-terminal: what the operator sees, what the keys do, and how the
// terminal is left on every way out.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <sstream>
#include <thread>

#include "support/test_support.h"
#include "support/tmux_driver.h"

namespace qz::testing {
namespace {

using std::chrono::milliseconds;

constexpr const char* kTerm256 = "xterm-256color";

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool HasWord(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

class TerminalE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  }

  void WriteDoor(const std::vector<QuestionRecord>& questions) {
    door_.Write("QZRILL.CFG", ConfigBytes());
    door_.Write("QZDATA.DAT", PackQuestions(questions));
  }

  // Starts a shell in the door directory and QZM in it; QZM's process id goes to qzm.pid and
  // its exit status is printed as EXIT=<status> when it ends.
  void StartEditor(const std::string& args = "", const std::string& term = kTerm256, int cols = 80,
                   int rows = 25) {
    ASSERT_TRUE(tmux_.StartShell(door_.Path(), term, cols, rows)) << tmux_.LastCapture();
    RunInShell(QZ_QZM_PATH, args);
  }

  void RunInShell(const std::string& program, const std::string& args) {
    tmux_.TypeLine(CommandNotingPid(program, args) + "; echo EXIT=$?");
  }

  // Waits for `text` on the screen and fails the test, showing the screen, if it never comes.
  void Expect(const std::string& text, bool withEscapes = false) {
    EXPECT_TRUE(tmux_.WaitFor(text, milliseconds(5000), withEscapes))
        << "never saw \"" << text << "\" on:\n"
        << tmux_.LastCapture();
  }

  int ProgramPid() {
    for (int tries = 0; tries < 100; ++tries) {
      std::string text = door_.Read("qzm.pid");
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
      std::this_thread::sleep_for(milliseconds(20));
    }
    ADD_FAILURE() << "QZM never wrote its process id";
    return -1;
  }

  // After the program: the shell answers, and the line discipline is back to cooked mode
  // with echo (what a crash or a lost signal would have left off).
  void ExpectTerminalRestored() {
    tmux_.TypeLine("clear; stty -a; echo STTY-$((40+2))");
    Expect("STTY-42");
    std::vector<std::string> words = Words(tmux_.LastCapture());
    EXPECT_TRUE(HasWord(words, "icanon")) << tmux_.LastCapture();
    EXPECT_TRUE(HasWord(words, "echo")) << tmux_.LastCapture();
    EXPECT_FALSE(HasWord(words, "-icanon")) << tmux_.LastCapture();
    EXPECT_FALSE(HasWord(words, "-echo")) << tmux_.LastCapture();
  }

  TempDir door_;
  TmuxSession tmux_;
};

// Run with the UTF-8 locale of the tests and with the plain C locale, which names no
// character set for the glyphs.
class TerminalGlyphs : public TerminalE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(TerminalGlyphs, ShowEveryByteAsItsGlyphAndSendNoFileBytesRaw) {
  // Bytes that would clear the screen or start a sequence if they reached the terminal as
  // they are, and control codes the console shows as glyphs (7, 8, 10 and 13 move the
  // cursor in the console itself, so they are not shown anywhere).
  WriteDoor({MakeQuestion(1, 1, "\x1b[2J\xC9\xCD\xBB box",
                          std::string("\x01\x02\x1A\x1B\x1F\0 end", 10), "\xB0\xB1\xB2 shade"),
             MakeQuestion(2, 2, "Plain")});
  ASSERT_TRUE(tmux_.StartShell(door_.Path(), kTerm256)) << tmux_.LastCapture();
  tmux_.TypeLine(std::string("LC_ALL=") + GetParam() + " " + ShellQuote(QZ_QZM_PATH));
  Expect("Select the Data File To Edit:");
  tmux_.SendKeys({"1"});
  Expect("1 of 2");
  EXPECT_EQ(tmux_.Row(1).rfind("Quizzarillovanta * Quizzarillovanta", 0), 0u)
      << "the backdrop was cleared:\n"
      << tmux_.LastCapture();
  EXPECT_NE(tmux_.Row(3).find("\u2554\u2550\u2550\u2550"), std::string::npos);  // ╔═══
  EXPECT_NE(tmux_.Row(10).find("\u2190[2J\u2554\u2550\u2557 box"), std::string::npos)
      << tmux_.LastCapture();
  EXPECT_NE(tmux_.Row(11).find("\u263A\u263B\u2192\u2190\u25BC  end"), std::string::npos)
      << tmux_.LastCapture();
  EXPECT_NE(tmux_.Row(14).find("\u2591\u2592\u2593 shade"), std::string::npos);
  EXPECT_NE(tmux_.Row(21).find("\u255A\u2550"), std::string::npos);  // ╚═
}

INSTANTIATE_TEST_SUITE_P(Locales, TerminalGlyphs, ::testing::Values("C.UTF-8", "C"),
                         [](const auto& info) { return info.index == 0 ? "Utf8" : "Plain"; });

struct ColourCase {
  const char* term;
  // The frame (white on cyan), the command bar (yellow on blue) and a deleted mark
  // (blinking white on black) as tmux reports their SGR sequences.
  const char* frame;
  const char* commandBar;
  const char* deleted;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
  *out << "TERM=" << c.term;
}

class TerminalColours : public TerminalE2E, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(TerminalColours, ShowsThePcPalette) {
  const ColourCase& c = GetParam();
  WriteDoor(NumberedQuestions(3));
  StartEditor("", c.term);
  Expect("Select the Data File To Edit:");
  tmux_.SendKeys({"1"});
  Expect("1 of 3");
  tmux_.SendKeys({"d"});
  Expect("[DELETED]");
  std::string screen = tmux_.Capture(true);
  EXPECT_NE(screen.find(std::string(c.frame) + "\u2554"), std::string::npos) << screen;
  EXPECT_NE(screen.find(std::string(c.commandBar) + "<Q>uit"), std::string::npos) << screen;
  EXPECT_NE(screen.find(std::string(c.deleted) + "[DELETED]"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalColours,
                         ::testing::Values(
                             // 16 colours: bright white is its own colour.
                             ColourCase{"xterm-256color", "\x1b[97m\x1b[46m", "\x1b[93m\x1b[44m",
                                        "\x1b[5m\x1b[97m\x1b[40m"},
                             // 8 colours: a bright foreground is the normal one in bold.
                             ColourCase{"xterm", "\x1b[1m\x1b[37m\x1b[46m",
                                        "\x1b[1m\x1b[33m\x1b[44m", "\x1b[1;5m\x1b[37m\x1b[40m"}),
                         [](const auto& info) {
                           return info.param.term == std::string("xterm") ? "Colours8"
                                                                          : "Colours256";
                         });

TEST_F(TerminalE2E, DecodesTerminalKeysIntoPcKeys) {
  WriteDoor(NumberedQuestions(12));
  StartEditor();
  Expect("Select the Data File To Edit:");
  tmux_.SendKeys({"1"});
  Expect("1 of 12");

  // Home is 0 + 71, and 71 is "G" to the browsing loop.
  tmux_.SendKeys({"Home"});
  Expect("Goto....Enter Question Number");
  // Line input ignores extended keys; any of them arriving as Backspace, ESC or characters
  // would spoil the number.
  tmux_.SendKeys({"1", "DC", "IC", "Left", "Right", "Up", "Down", "End", "PPage", "NPage", "Home",
                  "F1", "F5", "F10", "0", "Enter"});
  Expect("10 of 12");

  // Typed UTF-8 becomes code page 437 (é is 130); characters it lacks are dropped;
  // Backspace and ESC edit the line.
  tmux_.SendKeys({"g"});
  Expect("Goto....Enter Question Number");
  tmux_.SendText("\u00e9\u20ac");
  Expect("Number : \u00e9");
  EXPECT_EQ(tmux_.LastCapture().find("\u20ac"), std::string::npos) << tmux_.LastCapture();
  tmux_.SendKeys({"BSpace", "9", "9", "Escape", "4", "Enter"});
  Expect("4 of 12");

  // PgDn is 0 + 81, and 81 is "Q".
  tmux_.SendKeys({"NPage"});
  Expect("About to Save Changes to");
  tmux_.SendKeys({"a"});
  Expect("EXIT=0");
  ExpectTerminalRestored();
}

TEST_F(TerminalE2E, EscapeAloneQuitsPromptly) {
  WriteDoor(NumberedQuestions(2));
  StartEditor();
  Expect("Select the Data File To Edit:");
  tmux_.SendKeys({"1"});
  Expect("1 of 2");
  tmux_.SendKeys({"Escape"});
  Expect("About to Save Changes to");
  tmux_.SendKeys({"A"});
  Expect("EXIT=0");
}

struct EndingCase {
  const char* name;
  std::string args;
  bool writeConfig;
  std::string questionBytes;
  std::vector<std::string> keys;
  int exitCode;
  std::vector<std::string> linesAfterExit;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalEndings : public TerminalE2E, public ::testing::WithParamInterface<EndingCase> {};

// The messages that end a run must outlive the full-screen display.
TEST_P(TerminalEndings, LeaveTheirMessageAndExitCodeOnTheRestoredTerminal) {
  const EndingCase& c = GetParam();
  if (c.writeConfig) door_.Write("QZRILL.CFG", ConfigBytes());
  door_.Write("QZDATA.DAT", c.questionBytes);
  StartEditor(c.args);
  if (!c.keys.empty()) {
    Expect("Select the Data File To Edit:");
    tmux_.SendKeys(c.keys);
  }
  Expect("EXIT=" + std::to_string(c.exitCode));
  for (const std::string& line : c.linesAfterExit)
    EXPECT_NE(tmux_.LastCapture().find(line), std::string::npos)
        << "missing \"" << line << "\" in:\n"
        << tmux_.LastCapture();
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TerminalEndings,
    ::testing::Values(
        EndingCase{
            "Normal", "", true, PackQuestions(NumberedQuestions(3)), {"1", "n", "q", "a"}, 0, {}},
        EndingCase{"MissingConfig",
                   " 7",
                   false,
                   "",
                   {},
                   2,
                   {"QZRILL7.CFG not found.  Program halted.",
                    "Usage:  QZM x where x = number of config file to read",
                    "QZRILL1.CFG, QZRILL2.CFG, Etc."}},
        EndingCase{"MissingQuestionFile",
                   "",
                   true,
                   "",
                   {"2"},
                   2,
                   {"UPLOAD.DAT not found in current directory.  Program Terminated..."}},
        EndingCase{"TornQuestionFile",
                   "",
                   true,
                   PackQuestions(NumberedQuestions(3)) + "torn",
                   {"1"},
                   100,
                   {"Runtime error 100"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
  const char* name;
  int signal;  // sent with kill(2), or 0 to press Ctrl-C
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalSignals : public TerminalE2E, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(TerminalSignals, EndTheRunAndRestoreTheTerminal) {
  const SignalCase& c = GetParam();
  WriteDoor(NumberedQuestions(3));
  StartEditor();
  Expect("Select the Data File To Edit:");
  tmux_.SendKeys({"1"});
  Expect("1 of 3");
  int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  if (c.signal == 0) {
    tmux_.SendKeys({"C-c"});
  } else {
    ::kill(pid, c.signal);
  }
  EXPECT_TRUE(WaitForProcessEnd(pid, milliseconds(2000)));
  // A shell drops the rest of a command line that was interrupted with Ctrl-C, so the
  // status is asked for separately.
  if (c.signal == 0) tmux_.TypeLine("echo EXIT=$?");
  int expected = 128 + (c.signal == 0 ? SIGINT : c.signal);
  Expect("EXIT=" + std::to_string(expected));
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignals,
                         ::testing::Values(SignalCase{"CtrlC", 0}, SignalCase{"Term", SIGTERM},
                                           SignalCase{"Hangup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalE2E, EndsPromptlyWhenTheTerminalCloses) {
  WriteDoor(NumberedQuestions(3));
  StartEditor();
  Expect("Select the Data File To Edit:");
  int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  tmux_.KillPane();
  EXPECT_TRUE(WaitForProcessEnd(pid, milliseconds(2000))) << "QZM outlived its terminal";
}

TEST_F(TerminalE2E, CrashRestoresTheTerminal) {
  ASSERT_TRUE(tmux_.StartShell(door_.Path(), kTerm256)) << tmux_.LastCapture();
  tmux_.TypeLine("ulimit -c 0");
  RunInShell(QZ_CRASH_PROBE_PATH, "");
  Expect("EXIT=" + std::to_string(128 + SIGSEGV));
  // The main screen is back: the probe's own screen is gone and the shell's lines are there.
  EXPECT_EQ(tmux_.LastCapture().find("about to crash"), std::string::npos) << tmux_.LastCapture();
  EXPECT_NE(tmux_.LastCapture().find("ulimit -c 0"), std::string::npos) << tmux_.LastCapture();
  ExpectTerminalRestored();
}

TEST_F(TerminalE2E, SmallTerminalGetsANoticeUntilItGrows) {
  WriteDoor(NumberedQuestions(3));
  StartEditor("", kTerm256, 70, 20);
  Expect("The terminal is too small");
  tmux_.Resize(80, 25);
  Expect("Select the Data File To Edit:");
  EXPECT_EQ(tmux_.LastCapture().find("too small"), std::string::npos) << tmux_.LastCapture();
  tmux_.SendKeys({"1"});
  Expect("1 of 3");
  // Shrunk again, then larger than needed: the screen comes back from the top left.
  tmux_.Resize(60, 25);
  Expect("The terminal is too small");
  tmux_.Resize(100, 30);
  Expect("1 of 3");
  EXPECT_EQ(tmux_.Row(1).rfind("Quizzarillovanta * ", 0), 0u) << tmux_.LastCapture();
  EXPECT_EQ(tmux_.Row(1).size(), std::string("Quizzarillovanta * ").size() * 4 + 4)
      << "nothing may be drawn past column 80:\n"
      << tmux_.LastCapture();
  EXPECT_EQ(tmux_.Row(26), "");
  // During a pause no key is read; the resize still shows.
  tmux_.SendKeys({"q", "a"});
  Expect("Aborted.");
  tmux_.Resize(60, 20);
  Expect("The terminal is too small");
  Expect("EXIT=0");
}

// 80x24, the default of most terminal emulators: one row of the screen stays out of view,
// never the cursor or a prompt. Browsing waits on row 25 below the command bar, so rows 2-25
// show, and they stay while a command's prompts come and go.
TEST_F(TerminalE2E, ShortTerminalShowsTheScreenWithOneRowOutOfView) {
  WriteDoor(NumberedQuestions(3));
  StartEditor("", kTerm256, 80, 24);
  Expect("Select the Data File To Edit:");
  EXPECT_NE(tmux_.Row(10).find("Select the Data File To Edit:"), std::string::npos)
      << tmux_.LastCapture();
  EXPECT_TRUE(tmux_.WaitForCursor(44, 13)) << tmux_.LastCursor();

  tmux_.SendKeys({"1"});
  Expect("1 of 3");
  EXPECT_TRUE(tmux_.WaitForCursor(1, 24)) << tmux_.LastCursor();
  tmux_.Capture();
  EXPECT_EQ(tmux_.Row(1).rfind("zarillovanta * ", 0), 0u) << tmux_.LastCapture();
  EXPECT_NE(tmux_.Row(2).find("\u2554\u2550\u2550"), std::string::npos) << tmux_.LastCapture();
  EXPECT_NE(tmux_.Row(23).find("<Q>uit <N>ext"), std::string::npos) << tmux_.LastCapture();
  EXPECT_EQ(tmux_.Row(24), "") << tmux_.LastCapture();

  tmux_.SendKeys({"e"});
  Expect("Press ENTER to save changes");
  EXPECT_NE(tmux_.Row(17).find("Press ENTER to save changes"), std::string::npos)
      << tmux_.LastCapture();
  EXPECT_TRUE(tmux_.WaitForCursor(3, 9)) << tmux_.LastCursor();
  tmux_.SendKeys({"X", "Enter"});
  Expect("XQuestion 1");
  tmux_.SendKeys({"g"});
  Expect("Goto....Enter Question Number");
  EXPECT_NE(tmux_.Row(17).find("Goto....Enter Question Number"), std::string::npos)
      << tmux_.LastCapture();
  EXPECT_TRUE(tmux_.WaitForCursor(40, 17)) << tmux_.LastCursor();
  tmux_.SendKeys({"3", "Enter"});
  Expect("3 of 3");

  // A terminal of 25 rows shows the whole screen as ever.
  ASSERT_TRUE(tmux_.Resize(80, 25));
  EXPECT_TRUE(tmux_.WaitForCursor(1, 25)) << tmux_.LastCursor();
  Expect("3 of 3");
  EXPECT_EQ(tmux_.Row(1).rfind("Quizzarillovanta * ", 0), 0u) << tmux_.LastCapture();
  EXPECT_NE(tmux_.Row(24).find("<Q>uit <N>ext"), std::string::npos) << tmux_.LastCapture();
  ASSERT_TRUE(tmux_.Resize(80, 24));
  EXPECT_TRUE(tmux_.WaitForCursor(1, 24)) << tmux_.LastCursor();

  tmux_.SendKeys({"q"});
  Expect("About to Save Changes to");
  EXPECT_NE(tmux_.Row(7).find("About to Save Changes to"), std::string::npos)
      << tmux_.LastCapture();
  tmux_.SendKeys({"a"});
  Expect("EXIT=0");
  ExpectTerminalRestored();
}

// Below 80x24 a notice says what is needed and what there is, broken to the width there is;
// the run goes on once the terminal is large enough, and a signal ends it as it would the
// screen.
TEST_F(TerminalE2E, TooSmallTerminalSaysBothSizesInTheWidthThereIs) {
  WriteDoor(NumberedQuestions(3));
  StartEditor("", kTerm256, 60, 20);
  Expect("this one has 60 columns and 20 rows.");
  EXPECT_EQ(tmux_.Row(1), "The terminal is too small: this program needs 80 columns and");
  EXPECT_EQ(tmux_.Row(2), "24 rows; this one has 60 columns and 20 rows.");
  EXPECT_EQ(tmux_.Row(3), "Please enlarge the window; the screen comes back at once.");
  ASSERT_TRUE(tmux_.Resize(80, 23));
  Expect("has 80 columns and 23 rows.");
  ASSERT_TRUE(tmux_.Resize(80, 24));
  Expect("Select the Data File To Edit:");
  ASSERT_TRUE(tmux_.Resize(60, 20));
  Expect("this one has 60 columns and 20 rows.");
  tmux_.SendKeys({"C-c"});
  tmux_.TypeLine("echo EXIT=$?");
  Expect("EXIT=" + std::to_string(128 + SIGINT));
  ExpectTerminalRestored();
}

TEST_F(TerminalE2E, KeystrokeSendsOnlyWhatChanged) {
  WriteDoor(NumberedQuestions(3));
  StartEditor();
  Expect("Select the Data File To Edit:");
  std::string log = door_.File("output.log");
  tmux_.PipeOutputTo(log);
  tmux_.SendKeys({"1"});
  Expect("1 of 3");
  struct stat st {};
  auto settledSize = [&] {
    off_t size = -1;
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(milliseconds(40));
      off_t now = ::stat(log.c_str(), &st) == 0 ? st.st_size : 0;
      if (now == size) break;
      size = now;
    }
    return size;
  };
  off_t fullScreen = settledSize();
  tmux_.SendKeys({"n"});
  Expect("2 of 3");
  off_t oneRecord = settledSize() - fullScreen;
  // The first editor screen fills all 2,000 cells; the next record changes a few fields.
  EXPECT_GT(fullScreen, 2000);
  EXPECT_GT(oneRecord, 0);
  EXPECT_LT(oneRecord, fullScreen / 4) << "full screen " << fullScreen << ", N " << oneRecord;
}

TEST(TerminalStart, RefusesStandardInputThatIsNotATerminal) {
  CommandResult r = RunCommand({QZ_QZM_PATH}, "/dev/null");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_NE(WEXITSTATUS(r.status), 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("not a terminal"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Without a controlling terminal no SIGHUP comes when the connection drops; the failing
// reads alone must end the program instead of letting it spin.
TEST(TerminalStart, EndsWhenInputFailsWithoutAHangupSignal) {
  TempDir door;
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // a new session without a controlling terminal
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    if (::chdir(door.Path().c_str()) != 0) ::_exit(126);
    ::setenv("TERM", kTerm256, 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // see ExecChild in the tmux driver
    ::execl(QZ_QZM_PATH, QZ_QZM_PATH, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  // Read until the first screen is out, so the program is waiting for a key.
  std::string seen;
  char buffer[4096];
  auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
  while (seen.find("Press 1 or 2") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
  }
  EXPECT_NE(seen.find("Press 1 or 2"), std::string::npos);
  ::close(master);
  bool ended = WaitForProcessEnd(pid, milliseconds(2000));
  EXPECT_TRUE(ended) << "QZM kept running on a closed terminal";
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
}

}  // namespace
}  // namespace qz::testing

// QZM as a door of a BBS (--door DROPFILE): a fake BBS writes DOOR32.SYS naming one end of a
// socket pair, starts QZM with that end inherited, and drives the other end as a telnet
// client would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/door_log.h"
#include "support/ansi_screen.h"
#include "support/pty_program.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

// The descriptor the fake BBS passes the caller's socket as.
constexpr int kDoorSocket = 7;

struct Caller {
  std::string realName = "Test Sysop";
  std::string alias = "TS";
  int level = 10;
  int emulation = 1;
  int node = 1;
};

std::string Door32(const Caller& c, int comm = 2, int socket = kDoorSocket) {
  return std::to_string(comm) + "\r\n" + std::to_string(socket) + "\r\n115200\r\nFakeBBS 1.0\r\n" +
         "7\r\n" + c.realName + "\r\n" + c.alias + "\r\n" + std::to_string(c.level) + "\r\n" +
         "55\r\n" + std::to_string(c.emulation) + "\r\n" + std::to_string(c.node) + "\r\n";
}

std::string Naws(int cols, int rows) {
  const char bytes[] = {'\xFF',
                        '\xFA',
                        '\x1F',
                        char(cols >> 8),
                        char(cols & 0xFF),
                        char(rows >> 8),
                        char(rows & 0xFF),
                        '\xFF',
                        '\xF0'};
  return std::string(bytes, sizeof bytes);
}

std::string DoorSys(const Caller& c, const std::string& graphics = "GR") {
  std::string bytes = "COM1:\r\n115200\r\n8\r\n" + std::to_string(c.node) + "\r\n";
  for (int line = 5; line <= 9; ++line) bytes += "Y\r\n";
  bytes += c.realName + "\r\nSpringfield\r\n555-0100\r\n555-0101\r\nsecret\r\n" +
           std::to_string(c.level) + "\r\n12\r\n12/17/26\r\n3300\r\n55\r\n" + graphics + "\r\n";
  return bytes;
}

std::string Dorinfo(const Caller& c) {
  const size_t space = c.realName.find(' ');
  return "Fake BBS\r\nTEST\r\nSYSOP\r\nCOM0\r\n115200 BAUD,N,8,1\r\n0\r\n" +
         c.realName.substr(0, space) + "\r\n" +
         (space == std::string::npos ? "" : c.realName.substr(space + 1)) + "\r\nSpringfield\r\n" +
         std::to_string(c.emulation) + "\r\n" + std::to_string(c.level) + "\r\n55\r\n-1\r\n";
}

class DoorMode : public ::testing::Test {
 protected:
  void SetUp() override {
    door.Write("QZRILL.CFG", ConfigBytes());  // its operator is "Test Sysop"
    door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  }
  void Start(const std::string& dropFile, std::vector<std::string> args = {},
             const std::string& name = "DOOR32.SYS") {
    door.Write(name, dropFile);
    args.insert(args.begin(), {"--door", door.Path() + "/" + name});
    ASSERT_TRUE(
        qzm.StartOnSocket(door.Path(), QZ_QZM_PATH, args, kDoorSocket, output.Path() + "/out"));
  }
  // A drop file that names no socket: QZM on standard I/O, one end of a socket pair.
  void StartOnStdio(const std::string& name, const std::string& dropFile) {
    door.Write(name, dropFile);
    ASSERT_TRUE(qzm.StartOnSocket(door.Path(), QZ_QZM_PATH, {"--door", name, "--stdio"}));
  }
  // The lines of the door's log.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    if (!door.Exists("QZM.LOG")) return lines;
    const std::string log = door.Read("QZM.LOG");
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find('\n', at);
      lines.push_back(log.substr(at, end - at));
      at = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
  }
  // What QZM wrote where it was started: standard output and error.
  std::string StartedFrom() { return output.Read("out"); }

  TempDir door;
  TempDir output;
  PtyProgram qzm;
};

TEST_F(DoorMode, TheSysopEditsOverTheSocketAsATelnetClient) {
  std::vector<QuestionRecord> questions = NumberedQuestions(3);
  questions[1] = MakeQuestion(2, 1, "Caf\xFF question", "", "B", "U", "R");
  door.Write("QZDATA.DAT", PackQuestions(questions));
  const std::string before = door.Read("QZDATA.DAT");
  Start(Door32(Caller{}));
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  // Negotiation and a window report of 80x24, cut across writes.
  const std::string report = "\xFF\xFB\x1F" + Naws(80, 24);
  qzm.Send(report.substr(0, 5));
  qzm.Send(report.substr(5) + "1");
  ASSERT_TRUE(qzm.WaitFor("1 of 3")) << qzm.Wire();
  ASSERT_TRUE(qzm.WaitUntil([&] {
    return qzm.screen.Row(2).find("\xC9\xCD\xCD\xCD") != std::string::npos;
  })) << qzm.Wire();
  // Byte 255 of a question goes out doubled, as telnet data.
  qzm.Send("N");
  ASSERT_TRUE(qzm.WaitFor("2 of 3")) << qzm.Wire();
  EXPECT_NE(qzm.Wire().find("Caf\xFF\xFF question"), std::string::npos);
  qzm.Send(Naws(80, 25) + "B");
  ASSERT_TRUE(qzm.WaitFor("1 of 3")) << qzm.Wire();
  qzm.Send("E");
  ASSERT_TRUE(qzm.WaitFor("Edit Mode: INSERT")) << qzm.Wire();
  // Down twice, an escape sequence split between writes, then a typed 255 (IAC IAC).
  qzm.Send("\x1b[B\x1b");
  qzm.Send("[Bx\xFF\xFF\r");
  ASSERT_TRUE(qzm.WaitForGone("ESC to Abort")) << qzm.Wire();
  qzm.Send("Q");
  ASSERT_TRUE(qzm.WaitFor("About to Save Changes to")) << qzm.Wire();
  qzm.Send("S");
  EXPECT_EQ(qzm.WaitForExit(), 0) << qzm.Wire();
  std::vector<QuestionRecord> after = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].answer.Text().substr(0, 2), "X\xFF");
  EXPECT_NE(door.Read("QZDATA.DAT"), before);
  EXPECT_EQ(StartedFrom(), "");
}

struct SysopCase {
  const char* name;
  Caller caller;
  std::vector<std::string> args;
  bool edits;
};

void PrintTo(const SysopCase& c, std::ostream* out) {
  *out << c.name;
}

class SysopCheck : public DoorMode, public ::testing::WithParamInterface<SysopCase> {};

TEST_P(SysopCheck, OnlyTheSysopGetsTheEditor) {
  const SysopCase& c = GetParam();
  Start(Door32(c.caller), c.args);
  if (c.edits) {
    ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
    EXPECT_TRUE(door.Exists("QZM.LCK"));
    return;
  }
  EXPECT_EQ(qzm.WaitForExit(), 0) << qzm.Wire();
  EXPECT_EQ(qzm.Wire(), "Only the sysop can edit the trivia questions.\r\n");
  EXPECT_FALSE(door.Exists("QZM.LCK"));
  EXPECT_EQ(StartedFrom(), "");
}

Caller Named(const char* realName, const char* alias, int level = 10) {
  Caller c;
  c.realName = realName;
  c.alias = alias;
  c.level = level;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Callers, SysopCheck,
    ::testing::Values(
        SysopCase{"RealNameInAnyCase", Named("TEST SYSOP", "x"), {}, true},
        SysopCase{"Alias", Named("Somebody", "test sysop"), {}, true},
        SysopCase{"LevelReached", Named("Somebody", "x", 90), {"--sysop-level", "90"}, true},
        SysopCase{"LevelShort", Named("Somebody", "x", 89), {"--sysop-level", "90"}, false},
        SysopCase{"LevelWithoutTheOption", Named("Somebody", "x", 255), {}, false},
        SysopCase{"PartOfTheName", Named("Test", "Sysop"), {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Drop files the door cannot run from end with exit code 7 and say why: on the caller's
// socket when it is known, and where the door was started from.
struct BadDropCase {
  const char* name;
  std::string bytes;
  const char* says;
  bool onSocket;
  std::string fileName = "DOOR32.SYS";
};

void PrintTo(const BadDropCase& c, std::ostream* out) {
  *out << c.name;
}

class BadDropFile : public DoorMode, public ::testing::WithParamInterface<BadDropCase> {};

TEST_P(BadDropFile, EndsWithExitCode7AndSaysWhy) {
  const BadDropCase& c = GetParam();
  Start(c.bytes, {}, c.fileName);
  EXPECT_EQ(qzm.WaitForExit(), 7) << qzm.Wire();
  EXPECT_NE(StartedFrom().find(c.says), std::string::npos) << StartedFrom();
  EXPECT_EQ(qzm.Wire().find(c.says) != std::string::npos, c.onSocket) << qzm.Wire();
  EXPECT_FALSE(door.Exists("QZM.LCK"));
  // The door's log has the refusal too, for a sysop who reads no BBS log.
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("refused: drop file " + door.Path() + "/" + c.fileName + ": "),
            std::string::npos)
      << log[0];
  EXPECT_NE(log[0].find(c.says), std::string::npos) << log[0];
}

std::string FirstLines(const std::string& bytes, int count) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) at = bytes.find('\n', at) + 1;
  return bytes.substr(0, at);
}

Caller Ascii() {
  Caller c;
  c.emulation = 0;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadDropFile,
    ::testing::Values(
        BadDropCase{"Empty", "", "line 1 is missing", false},
        BadDropCase{"CutAfterTenLines", FirstLines(Door32(Caller{}), 10), "line 11 is missing",
                    false},
        BadDropCase{"SerialPort", Door32(Caller{}, 1), "line 1 (\"1\") is no comm type", false},
        BadDropCase{"NoSocketThere", Door32(Caller{}, 2, 99), "99 is not an open socket", false},
        BadDropCase{"PlainAscii", Door32(Ascii()), "line 10 (\"0\") is plain ASCII", true},
        BadDropCase{"DoorSysPlainAscii", DoorSys(Caller{}, "NG"), "line 20 (\"NG\") is plain ASCII",
                    false, "DOOR.SYS"},
        BadDropCase{"DoorSysCut", FirstLines(DoorSys(Caller{}), 18), "line 19 is missing", false,
                    "DOOR.SYS"},
        BadDropCase{"DorinfoPlainAscii", Dorinfo(Ascii()), "line 10 (\"0\") is plain ASCII", false,
                    "DORINFO1.DEF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoorMode, AMissingDropFileIsNamed) {
  ASSERT_TRUE(qzm.StartOnSocket(door.Path(), QZ_QZM_PATH, {"--door", "NOSUCH.SYS"}, kDoorSocket,
                                output.Path() + "/out"));
  EXPECT_EQ(qzm.WaitForExit(), 7) << qzm.Wire();
  EXPECT_NE(StartedFrom().find("drop file NOSUCH.SYS: No such file or directory"),
            std::string::npos)
      << StartedFrom();
}

// The node comes from the drop file when the command line names none.
TEST_F(DoorMode, TheDropFilesNodeChoosesItsConfigurationFile) {
  ASSERT_EQ(::unlink(door.File("QZRILL.CFG").c_str()), 0);
  door.Write("QZRILL2.CFG", ConfigBytes());
  Caller caller;
  caller.node = 2;
  Start(Door32(caller));
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
}

// DOOR.SYS and DORINFOn.DEF name no socket: the caller is on standard I/O (here a socket, so
// --stdio). Their names, levels and nodes count as DOOR32.SYS's do, and each run leaves one
// line in the door's log.
TEST_F(DoorMode, DoorSysAndDorinfoRunOnStandardIo) {
  door.Write("QZRILL2.CFG", ConfigBytes());
  struct Case {
    const char* name;
    std::string bytes;
    const char* caller;
    bool edits;
  };
  Caller onNode2;
  onNode2.node = 2;
  Caller stranger = Named("Some Body", "x");
  stranger.node = 2;
  const Case cases[] = {
      {"DOOR.SYS", DoorSys(onNode2), "node 2 Test Sysop: ended normally", true},
      {"DORINFO2.DEF", Dorinfo(onNode2), "node 2 Test Sysop: ended normally", true},
      {"DOOR.SYS", DoorSys(stranger), "node 2 Some Body: refused: not the sysop", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram run;
    door.Write(c.name, c.bytes);
    ASSERT_TRUE(run.StartOnSocket(door.Path(), QZ_QZM_PATH, {"--door", c.name, "--stdio"}));
    if (c.edits) {
      ASSERT_TRUE(run.WaitFor("Select the Data File To Edit:")) << run.Wire();
      run.Send("1");
      ASSERT_TRUE(run.WaitFor("1 of 3")) << run.Wire();
      run.Send("QA");
    }
    EXPECT_EQ(run.WaitForExit(), 0) << run.Wire();
    EXPECT_EQ(run.Wire().find("Only the sysop") == std::string::npos, c.edits) << run.Wire();
    std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(c.caller), std::string::npos) << log.back();
    ASSERT_EQ(::unlink(door.File("QZM.LOG").c_str()), 0);
  }
}

// A caller on standard I/O is told of a bad drop file there too, as a caller on the socket
// is; standard error, where the BBS keeps its log, hears of it as well.
TEST_F(DoorMode, ABadDropFileIsToldToACallerOnStandardIo) {
  StartOnStdio("DOOR.SYS", DoorSys(Caller{}, "NG"));
  EXPECT_EQ(qzm.WaitForExit(), 7) << qzm.Wire();
  EXPECT_NE(qzm.Wire().find("drop file DOOR.SYS: line 20 (\"NG\") is plain ASCII; the editor's "
                            "screen needs ANSI\r\n"),
            std::string::npos)
      << qzm.Wire();
  EXPECT_FALSE(door.Exists("QZM.LCK"));
}

// A caller who drops the connection in the middle of a line: the run ends as a hang-up ends
// it, with the typed line in the recovery journal, and the log says how it ended.
TEST_F(DoorMode, ACallerWhoDropsMidEditKeepsTheTypedLine) {
  Start(Door32(Caller{}));
  ASSERT_TRUE(qzm.WaitFor("Select the Data File To Edit:")) << qzm.Wire();
  qzm.Send("1");
  ASSERT_TRUE(qzm.WaitFor("1 of 3")) << qzm.Wire();
  qzm.Send("E");
  ASSERT_TRUE(qzm.WaitFor("Edit Mode: INSERT")) << qzm.Wire();
  qzm.Send("\x1b[B\x1b[Bxyz");
  ASSERT_TRUE(qzm.WaitFor("XYZ")) << qzm.Wire();
  qzm.Hangup();
  std::optional<int> status = qzm.WaitForStatus();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGHUP);
  ASSERT_TRUE(door.Exists("QZDATA.RCV"));
  EXPECT_NE(door.Read("QZDATA.RCV").find("XYZ"), std::string::npos);
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(" node 1 Test Sysop: ended: the caller dropped the connection"),
            std::string::npos)
      << log[0];
  // Nothing the caller typed is in it.
  EXPECT_EQ(log[0].find("xyz"), std::string::npos);
  EXPECT_EQ(log[0].find("XYZ"), std::string::npos);
}

// A caller whose time has run out is told so and is back at the BBS at once, as if they had
// dropped; the limit's timing is tested on the script's clock (session_limits_test.cpp).
TEST_F(DoorMode, NoTimeLeftEndsTheRunAtOnce) {
  std::string bytes = Door32(Caller{});
  bytes.replace(bytes.find("\r\n55\r\n"), 6, "\r\n0\r\n");
  Start(bytes);
  EXPECT_EQ(qzm.WaitForExit(), 128 + SIGHUP) << qzm.Wire();
  EXPECT_NE(qzm.Wire().find("Your time is up: unsaved changes are kept for the next run.\r\n"),
            std::string::npos)
      << qzm.Wire();
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Test Sysop: ended: the time left ran out"), std::string::npos) << log[0];
}

// The log is appended to, never written through a symbolic link.
TEST_F(DoorMode, TheLogIsAppendedToAndNeverThroughALink) {
  std::string error;
  ASSERT_TRUE(AppendDoorLog(door.Path(), "first", error)) << error;
  ASSERT_TRUE(AppendDoorLog(door.Path(), "second", error)) << error;
  EXPECT_EQ(door.Read("QZM.LOG"), "first\nsecond\n");
  door.Write("ELSEWHERE", "kept");
  ASSERT_EQ(::unlink(door.File("QZM.LOG").c_str()), 0);
  ASSERT_EQ(::symlink("ELSEWHERE", door.File("QZM.LOG").c_str()), 0);
  EXPECT_FALSE(AppendDoorLog(door.Path(), "third", error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_EQ(door.Read("ELSEWHERE"), "kept");
}

// Comm type 0: the caller is at the terminal QZM runs on, with the same sysop check.
TEST_F(DoorMode, ALocalCallerUsesTheTerminal) {
  for (const bool sysop : {true, false}) {
    SCOPED_TRACE(sysop);
    PtyProgram local;
    door.Write("DOOR32.SYS", Door32(sysop ? Caller{} : Named("Somebody", "x"), 0, 0));
    ASSERT_TRUE(local.Start(door.Path(), QZ_QZM_PATH, {{"LC_ALL", "C"}, {"TERM", "xterm"}},
                            {"--door", "DOOR32.SYS", "--cp437"}));
    if (!sysop) {
      EXPECT_EQ(local.WaitForExit(), 0) << local.Wire();
      EXPECT_TRUE(local.screen.Shows("Only the sysop can edit the trivia questions."));
      continue;
    }
    ASSERT_TRUE(local.WaitFor("Select the Data File To Edit:")) << local.Wire();
    local.Send("1");
    ASSERT_TRUE(local.WaitFor("1 of 3")) << local.Wire();
    local.Send("QA");
    EXPECT_EQ(local.WaitForExit(), 0) << local.Wire();
  }
}

}  // namespace
}  // namespace qz::testing

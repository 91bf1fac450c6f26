// The drop files a BBS writes for a door run, read as their names say: what each gives the
// door, and each way one can make no sense, named by its line.
#include "editor/drop_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// `lines` joined by CR LF, with line `at` (1-based) replaced by `value` when `at` is given.
std::string File(std::vector<std::string> lines, size_t at = 0, const std::string& value = "") {
  // `at` is not checked against the list, and an index past its end is undefined, so a case may
  // only replace a line that its list has, such as 11 in the eleven lines of DOOR32.SYS.
  if (at != 0) lines[at - 1] = value;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Keeps the first `count` lines. A count above the size would add empty lines instead of failing,
// and the parser words an empty line differently from a missing one.
std::vector<std::string> Cut(std::vector<std::string> lines, size_t count) {
  lines.resize(count);
  return lines;
}

std::vector<std::string> Door32Lines() {
  return {"2", "5", "115200", "FakeBBS 1.0", "7", "Test Sysop", "TS", "100", "45", "1", "3"};
}

// The 52-line DOOR.SYS, its lines that the door does not read filled with what BBSes write.
std::vector<std::string> DoorSysLines() {
  std::vector<std::string> lines = {
      "COM1:",    "115200",     "8",           "2",        "115200",   "Y", "N",   "Y",
      "Y",        "Test Sysop", "Springfield", "555-0100", "555-0101", "",  "255", "12",
      "12/17/26", "2700",       "45",          "GR",       "25",       "N"};
  while (lines.size() < 52) lines.push_back("0");
  lines[35] = "The Operator";
  return lines;
}

std::vector<std::string> DorinfoLines() {
  return {"Fake BBS", "TEST", "SYSOP", "COM0",        "115200 BAUD,N,8,1",
          "0",        "Test", "Sysop", "Springfield", "1",
          "30",       "45",   "-1"};
}

// There is no field for the minutes: each case must write 45, which the loop checks for all of
// them.
struct GoodCase {
  const char* name;
  std::string path;
  std::string bytes;
  DropFile::Comm comm;
  std::string realName;
  std::string alias;
  long level;
  std::string node;
};

TEST(DropFile, EachKindGivesTheCallerTheirTimeAndTheNode) {
  std::vector<std::string> shortDoorSys = DoorSysLines();
  shortDoorSys.resize(20);
  const GoodCase cases[] = {
      {"DOOR32.SYS", "/bbs/node3/DOOR32.SYS", File(Door32Lines()), DropFile::Comm::kSocket,
       "Test Sysop", "TS", 100, "3"},
      {"door32.sys, lower case, LF only", "door32.sys", "0\n0\nx\nx\nx\nA B\nAB\n5\n45\n2\n1\n",
       DropFile::Comm::kLocal, "A B", "AB", 5, "1"},
      {"DOOR.SYS", "/bbs/DOOR.SYS", File(DoorSysLines()), DropFile::Comm::kLocal, "Test Sysop",
       "The Operator", 255, "2"},
      {"DOOR.SYS of 20 lines", "door.sys", File(shortDoorSys), DropFile::Comm::kLocal, "Test Sysop",
       "", 255, "2"},
      {"DORINFO4.DEF", "/bbs/DORINFO4.DEF", File(DorinfoLines()), DropFile::Comm::kLocal,
       "Test Sysop", "", 30, "4"},
      {"DORINFO1.DEF without its fossil line", "dorinfo1.def", File(Cut(DorinfoLines(), 12)),
       DropFile::Comm::kLocal, "Test Sysop", "", 30, "1"},
      {"DORINFOX.DEF: no node", "DORINFOX.DEF", File(DorinfoLines()), DropFile::Comm::kLocal,
       "Test Sysop", "", 30, ""},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    DropFile drop;
    std::string error;
    // A failed parse ends the whole test here, since the fields compared below would mean nothing;
    // the later cases then do not run.
    ASSERT_TRUE(ParseDropFile(c.path, c.bytes, drop, error)) << error;
    EXPECT_EQ(drop.comm, c.comm);
    EXPECT_EQ(drop.realName, c.realName);
    EXPECT_EQ(drop.alias, c.alias);
    EXPECT_EQ(drop.securityLevel, c.level);
    EXPECT_EQ(drop.minutesLeft, 45);
    EXPECT_EQ(drop.node, c.node);
  }
}

struct BadCase {
  const char* path;
  std::string bytes;
  const char* error;
};

TEST(DropFile, EachFileThatMakesNoSenseIsRefusedByItsLine) {
  const BadCase cases[] = {
      {"DOOR32.SYS", "", "line 1 is missing"},
      {"DOOR32.SYS", File(Door32Lines(), 9, "lots"), "line 9 (\"lots\") is no number of minutes"},
      {"DOOR32.SYS", File(Door32Lines(), 8, ""), "line 8 (\"\") is no security level"},
      {"DOOR32.SYS", File(Door32Lines(), 11, "0"), "line 11 (\"0\") is no node number"},
      {"DOOR.SYS", File(Cut(DoorSysLines(), 19)), "line 20 is missing"},
      {"DOOR.SYS", File(DoorSysLines(), 4, "COM1:"), "line 4 (\"COM1:\") is no node number"},
      {"DOOR.SYS", File(DoorSysLines(), 15, "high"), "line 15 (\"high\") is no security level"},
      {"DOOR.SYS", File(DoorSysLines(), 19, ""), "line 19 (\"\") is no number of minutes"},
      {"DOOR.SYS", File(DoorSysLines(), 20, "NG"), "line 20 (\"NG\") is plain ASCII"},
      {"DOOR.SYS", File(DoorSysLines(), 20, "7E"), "line 20 (\"7E\") is plain ASCII"},
      {"DOOR.SYS", File(DoorSysLines(), 20, "ANSI"), "line 20 (\"ANSI\") is no graphics mode"},
      // A DOOR32.SYS under the other name is read as what its name says, and found wrong.
      {"DOOR.SYS", File(Door32Lines()), "line 12 is missing"},
      {"DORINFO1.DEF", File(Cut(DorinfoLines(), 11)), "line 12 is missing"},
      {"DORINFO1.DEF", File(DorinfoLines(), 10, "0"), "line 10 (\"0\") is plain ASCII"},
      {"DORINFO1.DEF", File(DorinfoLines(), 10, "7"), "line 10 (\"7\") is no graphics mode"},
      {"DORINFO1.DEF", File(DorinfoLines(), 11, "x"), "line 11 (\"x\") is no security level"},
      {"DORINFO1.DEF", File(DorinfoLines(), 12, "-"), "line 12 (\"-\") is no number of minutes"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ": " + c.error);
    DropFile drop;
    std::string error;
    EXPECT_FALSE(ParseDropFile(c.path, c.bytes, drop, error));
    // rfind with position 0 can only match at the start, so this is a prefix test: the message
    // must begin with the expected text and may go on after it.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace qz::testing

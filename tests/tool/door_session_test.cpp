// qztool door-session: a sysop's try of the door without a BBS. The test is the telnet
// client: it connects to the port the tool listens on and drives QZM through it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/pty_program.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

int ConnectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

class DoorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    door.Write("QZRILL.CFG", ConfigBytes());  // its operator is "Test Sysop"
    door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  }
  // Starts the tool for one caller and connects as that caller.
  void Call() {
    const std::string said = session.StartServer(
        door.Path(), QZ_QZTOOL_PATH,
        {"door-session", "0", door.Path(), "--sessions", "1", "--qzm", QZ_QZM_PATH});
    const size_t at = said.find("telnet localhost ");
    ASSERT_NE(at, std::string::npos) << said;
    const int fd = ConnectTo(std::stoi(said.substr(at + 17)));
    ASSERT_GE(fd, 0);
    session.Connect(fd);
  }
  TempDir door;
  PtyProgram session;
};

TEST_F(DoorSession, ATelnetClientEditsThroughIt) {
  Call();
  // A client that offers its window size at once, as telnet programs do.
  session.Send(std::string("\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0", 12));
  ASSERT_TRUE(session.WaitFor("Select the Data File To Edit:")) << session.Wire();
  session.Send("1");
  ASSERT_TRUE(session.WaitFor("1 of 3")) << session.Wire();
  session.Send("N");
  ASSERT_TRUE(session.WaitFor("2 of 3")) << session.Wire();
  session.Send("QA");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Wire();
  EXPECT_EQ(session.screen.unexpected, "");
  EXPECT_NE(session.ServerOutput().find("Session 1 ended: QZM exit code 0"), std::string::npos);
  // The caller was the sysop by the configuration's name; the drop file is gone.
  ASSERT_TRUE(door.Exists("QZM.LOG"));
  EXPECT_NE(door.Read("QZM.LOG").find(" node 1 Test Sysop: ended normally\n"), std::string::npos)
      << door.Read("QZM.LOG");
  EXPECT_FALSE(door.Exists("DOOR32.SYS"));
}

// A caller whose connection is reset (ECONNRESET) in the middle of a line: QZM ends as on a
// hang-up, the typed line in the recovery journal.
TEST_F(DoorSession, AResetConnectionKeepsTheTypedLine) {
  Call();
  ASSERT_TRUE(session.WaitFor("Select the Data File To Edit:")) << session.Wire();
  session.Send("1");
  ASSERT_TRUE(session.WaitFor("1 of 3")) << session.Wire();
  session.Send("E");
  ASSERT_TRUE(session.WaitFor("Edit Mode: INSERT")) << session.Wire();
  session.Send("\x1b[B\x1b[Bxyz");
  ASSERT_TRUE(session.WaitFor("XYZ")) << session.Wire();
  session.Reset();
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_NE(session.ServerOutput().find("Session 1 ended: QZM exit code 129"), std::string::npos);
  ASSERT_TRUE(door.Exists("QZDATA.RCV"));
  EXPECT_NE(door.Read("QZDATA.RCV").find("XYZ"), std::string::npos);
}

}  // namespace
}  // namespace qz::testing

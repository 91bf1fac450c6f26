// Both programs started as a sysop starts them: --help and --version answer without a
// terminal, wrong arguments are refused before the terminal is touched, and the launchers
// on PATH work through symbolic links and lend the programs their names.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "support/test_support.h"
#include "support/tmux_driver.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

int ExitCode(const CommandResult& r) {
  return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

struct Program {
  const char* path;
  const char* name;       // as its texts name it when started directly
  const char* ownOption;  // an option in its help text that the other program lacks
};

const Program kPrograms[] = {{QZ_QZM_PATH, "QZM", "[N]"},
                             {QZ_INSTALL_PROGRAM, "install", "--drive X=DIR"}};

// Standard output goes to a file, as with "QZM --help > help.txt", and standard input is
// not a terminal: the answer must come all the same.
TEST(ProgramCommandLine, HelpAndVersionGoToStandardOutputWithoutATerminal) {
  TempDir dir;
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    for (const char* option : {"--help", "--version"}) {
      std::string file = dir.File(std::string(program.name) + option);
      CommandResult r = RunCommand(
          {"sh", "-c", "exec \"$0\" \"$1\" > \"$2\"", program.path, option, file}, "/dev/null");
      EXPECT_EQ(ExitCode(r), 0) << option << r.err;
      EXPECT_EQ(r.err, "") << option;
      std::string text = dir.Read(fs::path(file).filename());
      if (std::string(option) == "--help") {
        EXPECT_TRUE(StartsWith(text, std::string("Usage: ") + program.name + " ")) << text;
        EXPECT_NE(text.find(program.ownOption), std::string::npos) << text;
        EXPECT_NE(text.find("--cp437"), std::string::npos) << text;
      } else {
        EXPECT_EQ(text, std::string(program.name) + " (Quizzarillovanta) " + QZ_VERSION + "\n");
      }
      EXPECT_EQ(text.find('\033'), std::string::npos) << "terminal sequences in " << text;
    }
  }
}

// kExitBadCommandLine and the usage on standard error; with standard input not a terminal,
// a program that went on to take the terminal over would say so and end with
// kExitNoTerminal instead.
TEST(ProgramCommandLine, OtherDashArgumentsAreUsageErrors) {
  for (const Program& program : kPrograms) {
    for (const char* bad : {"-x", "-1", "--cp437=yes", "--no-such-option"}) {
      SCOPED_TRACE(std::string(program.name) + " " + bad);
      CommandResult r = RunCommand({program.path, bad}, "/dev/null");
      EXPECT_EQ(ExitCode(r), kExitBadCommandLine) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(StartsWith(r.err, std::string(program.name) + ": ")) << r.err;
      EXPECT_NE(r.err.find("\nUsage: " + std::string(program.name) + " "), std::string::npos)
          << r.err;
      EXPECT_EQ(r.err.find("not a terminal"), std::string::npos) << r.err;
    }
  }
}

// An installed tree in a temporary directory: the launchers as built, in bin/, and the
// programs where the launchers look for them.
class InstalledLaunchers : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path bin = fs::path(root.Path()) / "bin";
    fs::path programs = bin / QZ_PROGRAM_DIR_FROM_BIN;
    fs::create_directories(bin);
    fs::create_directories(programs);
    for (const char* launcher : {"qzm", "qz-install"})
      fs::copy_file(fs::path(QZ_LAUNCHER_DIR) / launcher, bin / launcher);
    fs::create_symlink(QZ_QZM_PATH, programs / "QZM");
    fs::create_symlink(QZ_INSTALL_PROGRAM, programs / "install");
    // A sysop's links: one into a door directory under a name of its own, and a link to
    // that link from ~/bin, given relative to where it lies.
    fs::create_directories(fs::path(root.Path()) / "door");
    fs::create_directories(fs::path(root.Path()) / "home/bin");
    fs::create_symlink(bin / "qzm", fs::path(root.Path()) / "door/edit-questions");
    fs::create_symlink("../../door/edit-questions", fs::path(root.Path()) / "home/bin/qe");
    fs::create_symlink(bin / "qz-install", fs::path(root.Path()) / "home/bin/qz-install");
  }
  TempDir root;
};

TEST_F(InstalledLaunchers, StartTheProgramsThroughSymbolicLinksUnderTheNamesTyped) {
  struct Case {
    std::string path;
    std::string name;
  };
  const std::vector<Case> cases = {
      {root.File("bin/qzm"), "qzm"},
      {root.File("door/edit-questions"), "edit-questions"},
      {root.File("home/bin/qe"), "qe"},
      {root.File("home/bin/qz-install"), "qz-install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CommandResult help = RunCommand({c.path, "--help"}, "/dev/null");
    EXPECT_EQ(ExitCode(help), 0) << help.err;
    EXPECT_TRUE(StartsWith(help.out, "Usage: " + c.name + " ")) << help.out;
    CommandResult refused = RunCommand({c.path, "-x"}, "/dev/null");
    EXPECT_EQ(ExitCode(refused), kExitBadCommandLine) << refused.err;
    EXPECT_TRUE(StartsWith(refused.err, c.name + ": ")) << refused.err;
  }
}

}  // namespace
}  // namespace qz::testing

// The installer writes no symbolic link and nothing else that is no regular file: every name
// a run would write or back up is looked at before the first file is written, and what a
// link points to is never opened, so another user's file cannot end up in a backup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/installer_test_support.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSecret = "PRIVATE LINES OF ANOTHER USER\r\n";

// Every entry below `root`: a link's target, a directory, or a file's permission bits and
// bytes. Links to directories are not followed.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> seen;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    struct stat st {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0) << name;
    if (S_ISLNK(st.st_mode)) {
      seen[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      seen[name] = "directory";
    } else {
      std::ostringstream bytes;
      bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
      seen[name] = std::to_string(st.st_mode & 07777) + " " + bytes.str();
    }
  }
  return seen;
}

// A file that the installer's user must not copy: another user's, readable by its owner
// only, when the tests run as root (who could read it); otherwise one nobody may read.
void MakePrivate(const std::string& path) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(path.c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
}

enum class Planted { kLinkOutside, kLinkInside, kDanglingLink, kDirectory };

struct RefusedCase {
  const char* label;
  int nodes;
  std::string name;  // below the drive: what stands where the run would write
  Planted planted;
  std::string dosPath;  // as the refusal names it
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.label;
}

class RefusedTest : public InstallerTest, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  // An earlier installation whose files differ from what the run writes, so that each would
  // be kept as a backup; the case's name is planted in place of its file.
  void LayEarlierInstallation(const RefusedCase& c) {
    for (std::string name : {"BBS/TRIVIA.BAT", "BBS/TRIVIA/QZRILL.CFG", "BBS/TRIVIA/QZRILL1.CFG"})
      if (name != c.name) drive.Write(name, "earlier " + name + "\r\n");
    outside.Write("THEIRS.CFG", kSecret);
    MakePrivate(outside.File("THEIRS.CFG"));
    MakeDir("BBS/REAL");
    drive.Write("BBS/REAL/OTHER.TXT", "inside the drive\r\n");
    std::string at = drive.File(c.name);
    switch (c.planted) {
      case Planted::kLinkOutside:
        fs::create_symlink(outside.File("THEIRS.CFG"), at);
        break;
      case Planted::kLinkInside:
        fs::create_symlink(drive.File("BBS/REAL/OTHER.TXT"), at);
        break;
      case Planted::kDanglingLink:
        fs::create_symlink(drive.File("BBS/NOWHERE"), at);
        break;
      case Planted::kDirectory:
        fs::create_directory(at);
        break;
    }
  }

  TempDir outside;
};

TEST_P(RefusedTest, NothingIsWrittenAndTheNameIsTold) {
  const RefusedCase& c = GetParam();
  LayEarlierInstallation(c);
  std::map<std::string, std::string> driveBefore = Snapshot(drive.Path());
  std::map<std::string, std::string> outsideBefore = Snapshot(outside.Path());
  TypedSetup t;
  t.nodes = std::to_string(c.nodes);
  if (c.nodes > 1) t.nodePaths = {"C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};

  InstallerRun run = Run(RecordKeys(t));
  EXPECT_EQ(run.outcome.exitCode, 5);
  std::string which =
      c.planted == Planted::kDirectory ? "is not a regular file" : "is a symbolic link";
  EXPECT_EQ(run.outcome.afterword, (std::vector<std::string>{"Runtime error 5 at writing " +
                                                                 c.dosPath + ", which " + which,
                                                             "Nothing was written."}));
  EXPECT_TRUE(run.outcome.hostNotes.empty());
  EXPECT_EQ(run.keysLeft, 1u);  // the exit prompt was never reached
  EXPECT_EQ(Snapshot(drive.Path()), driveBefore);
  EXPECT_EQ(Snapshot(outside.Path()), outsideBefore);
  for (const auto& [name, seen] : Snapshot(drive.Path()))
    EXPECT_EQ(seen.find(kSecret), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedTest,
    ::testing::Values(RefusedCase{"batch file to another user's file", 1, "BBS/TRIVIA.BAT",
                                  Planted::kLinkOutside, "C:\\BBS\\TRIVIA.BAT"},
                      RefusedCase{"batch file inside the drive", 1, "BBS/TRIVIA.BAT",
                                  Planted::kLinkInside, "C:\\BBS\\TRIVIA.BAT"},
                      RefusedCase{"batch file's backup, lower case", 1, "BBS/trivia.bak",
                                  Planted::kLinkOutside, "C:\\BBS\\TRIVIA.BAK"},
                      RefusedCase{"configuration file", 1, "BBS/TRIVIA/QZRILL.CFG",
                                  Planted::kLinkOutside, "C:\\BBS\\TRIVIA\\QZRILL.CFG"},
                      RefusedCase{"configuration file's backup", 1, "BBS/TRIVIA/QZRILL.BAK",
                                  Planted::kLinkOutside, "C:\\BBS\\TRIVIA\\QZRILL.BAK"},
                      RefusedCase{"backup leading nowhere", 1, "BBS/TRIVIA/QZRILL.BAK",
                                  Planted::kDanglingLink, "C:\\BBS\\TRIVIA\\QZRILL.BAK"},
                      RefusedCase{"second node's file, after the first's", 2,
                                  "BBS/TRIVIA/QZRILL2.CFG", Planted::kLinkOutside,
                                  "C:\\BBS\\TRIVIA\\QZRILL2.CFG"},
                      RefusedCase{"directory as second node's file", 2, "BBS/TRIVIA/QZRILL2.CFG",
                                  Planted::kDirectory, "C:\\BBS\\TRIVIA\\QZRILL2.CFG"},
                      RefusedCase{"directory as a backup", 1, "BBS/TRIVIA/QZRILL.BAK",
                                  Planted::kDirectory, "C:\\BBS\\TRIVIA\\QZRILL.BAK"}));

TEST_F(InstallerTest, NamesAreNotReadThroughALinkTheRunOnlyReads) {
  // With two nodes QZRILL.CFG is read for its category names but not written: a link there
  // is passed over, so names of another user's file never reach the files written.
  TempDir outside;
  std::string theirs = ConfigBytes({"Their Private Category"});
  outside.Write("QZRILL.CFG", theirs);
  MakePrivate(outside.File("QZRILL.CFG"));
  fs::create_symlink(outside.File("QZRILL.CFG"), drive.File("BBS/TRIVIA/QZRILL.CFG"));
  TypedSetup t;
  t.nodes = "2";
  t.nodePaths = {"C:\\BBS\\NODE1", "C:\\BBS\\NODE2"};
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);
  for (const char* name : {"BBS/TRIVIA/QZRILL1.CFG", "BBS/TRIVIA/QZRILL2.CFG"})
    EXPECT_EQ(SplitCrLfLines(Read(name)).at(9), "Star Trek Trivia") << name;
  EXPECT_EQ(TrimRight(run.screensAtKey.back().RowBytes(10)),
            Indented(9, "Setting Categories to Default Values.......Done."));
  EXPECT_TRUE(fs::is_symlink(drive.File("BBS/TRIVIA/QZRILL.CFG")));
}

}  // namespace
}  // namespace qz::testing

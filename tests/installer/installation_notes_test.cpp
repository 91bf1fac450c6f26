// The notes after an installation: the host path of every file, and the lines that mount
// each drive used in the two DOS emulators.
#include "installer/installation_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::testing {
namespace {

constexpr int kC = 2;
constexpr int kD = 3;
constexpr int kE = 4;

DriveMap Drives(std::vector<std::pair<int, std::string>> roots) {
  DriveMap drives;
  for (const auto& [drive, root] : roots) drives.roots[drive] = root;
  return drives;
}

TEST(InstallationNotes, FindsTheDriveThatHoldsAFile) {
  // E: lies inside C:, as when a sysop mounts a subdirectory as a drive of its own.
  DriveMap drives = Drives({{kC, "/srv/dos"}, {kD, "/srv/dos2"}, {kE, "/srv/dos/nodes"}});
  struct Case {
    std::string path;
    int drive;
  };
  // D:'s directory is not inside C:'s though C:'s name is a prefix of it; nor is
  // "/srv/dos/nodesX" inside E:.
  const std::vector<Case> cases = {
      {"/srv/dos/BBS/QUIZ.BAT", kC}, {"/srv/dos2/QZRILL.CFG", kD}, {"/srv/dos/nodes/N1/X.CFG", kE},
      {"/srv/dos/nodesX/X.CFG", kC}, {"/srv/other/X.CFG", -1},
  };

  for (const Case& c : cases) EXPECT_EQ(DriveHolding(drives, c.path), c.drive) << c.path;
  EXPECT_EQ(DriveHolding(Drives({{kC, "/"}}), "/srv/bbs/QZRILL.CFG"), kC);
}

TEST(InstallationNotes, ListFilesThenOneMountBlockPerDriveUsed) {
  DriveMap drives = Drives({{kC, "/srv/dos/c"}, {kD, "/srv/my nodes"}, {kE, "/srv/unused"}});
  std::vector<std::string> notes = InstallationNotes(
      drives,
      {"/srv/my nodes/N1/QZRILL1.CFG", "/srv/my nodes/N2/QZRILL2.CFG", "/srv/dos/c/BBS/QUIZ.BAT"});
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Files written:",
                       "  /srv/my nodes/N1/QZRILL1.CFG",
                       "  /srv/my nodes/N2/QZRILL2.CFG",
                       "  /srv/dos/c/BBS/QUIZ.BAT",
                       "Drive C: is /srv/dos/c; to mount it in a DOS emulator:",
                       "  dosemu:  lredir C: linux\\fs/srv/dos/c",
                       "  DOSBox:  mount C /srv/dos/c",
                       "Drive D: is /srv/my nodes; to mount it in a DOS emulator:",
                       "  dosemu:  lredir D: \"linux\\fs/srv/my nodes\"",
                       "  DOSBox:  mount D \"/srv/my nodes\"",
                   }));
}

TEST(InstallationNotes, NothingWrittenNothingSaid) {
  EXPECT_TRUE(InstallationNotes(Drives({{kC, "/"}}), {}).empty());
}

}  // namespace
}  // namespace qz::testing

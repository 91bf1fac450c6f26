// DOS paths on the host: drive mapping, case-insensitive components, "..", relative paths,
// and the installer's command line that sets the mapping.
#include "installer/dos_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/installer.h"
#include "platform/dos_files.h"
#include "support/installer_test_support.h"

namespace qz::testing {
namespace {

constexpr int kC = 'C' - 'A';
constexpr int kD = 'D' - 'A';

class DosPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"BBS", "BBS/Trivia"}) Mkdir(c.File(dir));
    Mkdir(d.File("Games"));
    c.Write("BBS/Readme.Txt", "a file");
    drives.roots[kC] = c.Path();
    drives.roots[kD] = d.Path();
    drives.hostCurrentDir = c.File("BBS");
  }
  static void Mkdir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }

  TempDir c, d;
  DriveMap drives;
};

struct MapCase {
  std::string dos;
  char drive;            // whose directory the result lies under, 0 when not found
  std::string relative;  // below that directory
};

void PrintTo(const MapCase& m, std::ostream* os) {
  *os << "\"" << m.dos << "\"";
}

class MapDosPathTest : public DosPathsTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MapDosPathTest, MapsOntoTheDrivesDirectory) {
  const MapCase& m = GetParam();
  std::string host;
  int rc = MapDosPath(drives, m.dos, host);
  if (m.drive == 0) {
    EXPECT_EQ(rc, kPathNotFound);
    return;
  }
  ASSERT_EQ(rc, kOk);
  const TempDir& root = m.drive == 'C' ? c : d;
  EXPECT_EQ(host, m.relative.empty() ? root.Path() : root.File(m.relative));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MapDosPathTest,
    ::testing::Values(MapCase{"C:\\BBS\\Trivia", 'C', "BBS/Trivia"},
                      // Components are found whatever their case; "/" separates as well.
                      MapCase{"c:\\bbs\\TRIVIA", 'C', "BBS/Trivia"},
                      MapCase{"C:/bbs/trivia", 'C', "BBS/Trivia"},
                      MapCase{"C:\\BBS\\TRIVIA\\", 'C', "BBS/Trivia"},
                      MapCase{"C:\\BBS\\NEW\\Name.Txt", 'C', "BBS/NEW/Name.Txt"},
                      MapCase{"C:\\BBS\\.\\TRIVIA", 'C', "BBS/Trivia"},
                      // A leading separator without a drive letter is drive C:.
                      MapCase{"\\BBS", 'C', "BBS"}, MapCase{"/bbs/trivia", 'C', "BBS/Trivia"},
                      // Relative paths start at the current directory, C:\BBS.
                      MapCase{"trivia", 'C', "BBS/Trivia"}, MapCase{"", 'C', "BBS"},
                      MapCase{"C:", 'C', "BBS"}, MapCase{"C:TRIVIA", 'C', "BBS/Trivia"},
                      MapCase{"..", 'C', ""},
                      // ".." at the root of a drive stays at the root.
                      MapCase{"..\\..\\..", 'C', ""}, MapCase{"C:\\..\\..\\BBS", 'C', "BBS"},
                      MapCase{"C:\\BBS\\..\\..\\..\\etc", 'C', "etc"},
                      // Other drives are at their roots.
                      MapCase{"D:\\GAMES", 'D', "Games"}, MapCase{"d:games", 'D', "Games"},
                      MapCase{"D:", 'D', ""}, MapCase{"D:\\..\\..", 'D', ""},
                      // A drive without a mapping does not exist.
                      MapCase{"E:\\GAMES", 0, ""}, MapCase{"e:", 0, ""}));

TEST_F(DosPathsTest, InnermostDriveHoldsTheCurrentDirectoryAndBoundsDotDot) {
  // D: mapped inside C:, the current directory inside D:: relative paths are on D: and
  // cannot climb out of it onto C:.
  drives.roots[kD] = c.File("BBS");
  drives.hostCurrentDir = c.File("BBS/Trivia");
  std::string host;
  ASSERT_EQ(MapDosPath(drives, "..\\..\\..", host), kOk);
  EXPECT_EQ(host, c.File("BBS"));
  ASSERT_EQ(MapDosPath(drives, "C:..\\..", host), kOk);
  EXPECT_EQ(host, c.Path());
}

TEST_F(DosPathsTest, RelativePathsNeedACurrentDirectoryOnADrive) {
  drives.hostCurrentDir = "/";
  std::string host;
  EXPECT_EQ(MapDosPath(drives, "BBS", host), kPathNotFound);
  EXPECT_EQ(MapDosPath(drives, "\\BBS", host), kOk);
  EXPECT_EQ(host, c.File("BBS"));
}

TEST_F(DosPathsTest, DefaultMappingIsTheHostRoot) {
  DriveMap host = DefaultDriveMap();
  host.hostCurrentDir = c.File("BBS");
  std::string path;
  ASSERT_EQ(MapDosPath(host, "C:" + c.File("BBS/TRIVIA"), path), kOk);
  EXPECT_EQ(path, c.File("BBS/Trivia"));
  ASSERT_EQ(MapDosPath(host, "trivia", path), kOk);
  EXPECT_EQ(path, c.File("BBS/Trivia"));
  EXPECT_EQ(MapDosPath(host, "D:\\", path), kPathNotFound);
}

TEST_F(DosPathsTest, DirectoryExistsOnlyForDirectoriesOnMappedDrives) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  EXPECT_TRUE(DosDirectoryExists(drives, "C:\\bbs\\trivia"));
  EXPECT_TRUE(DosDirectoryExists(drives, "C:"));
  EXPECT_TRUE(DosDirectoryExists(drives, "D:"));
  EXPECT_TRUE(DosDirectoryExists(drives, "C:\\..\\.."));
  EXPECT_FALSE(DosDirectoryExists(drives, "C:\\BBS\\README.TXT"));
  EXPECT_FALSE(DosDirectoryExists(drives, "C:\\BBS\\MISSING"));
  EXPECT_FALSE(DosDirectoryExists(drives, "E:"));
  EXPECT_FALSE(DosDirectoryExists(drives, "E:\\BBS"));
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

TEST_F(DosPathsTest, ReplaceDosFileWritesBehindTheDriveUnderTheExistingName) {
  c.Write("BBS/Trivia/Old.Cfg", "old");
  EXPECT_EQ(ReplaceDosFile(drives, "c:\\bbs\\TRIVIA\\OLD.CFG", "new"), kOk);
  EXPECT_EQ(c.Read("BBS/Trivia/Old.Cfg"), "new");
  EXPECT_EQ(ReplaceDosFile(drives, "C:\\..\\TOP.TXT", "top"), kOk);
  EXPECT_EQ(c.Read("TOP.TXT"), "top");
  EXPECT_EQ(ReplaceDosFile(drives, "C:here.txt", "here"), kOk);
  EXPECT_EQ(c.Read("BBS/here.txt"), "here");
  EXPECT_EQ(ReplaceDosFile(drives, "E:\\X.TXT", "x"), kPathNotFound);
  EXPECT_NE(ReplaceDosFile(drives, "C:\\NOWHERE\\X.TXT", "x"), kOk);
  EXPECT_EQ(ReplaceDosFile(drives, "C:\\BBS\\", "x"), kPathNotFound);
  EXPECT_EQ(c.List(), (std::vector<std::string>{"BBS", "TOP.TXT"}));
  EXPECT_EQ(ListDir(c.File("BBS/Trivia")), (std::vector<std::string>{"Old.Cfg"}));
}

struct AbsoluteCase {
  std::string dos;
  std::string absolute;  // empty when the path has no absolute DOS form
};

// The current directory is C:\BBS (on the host: BBS, as it is spelt there).
TEST_F(DosPathsTest, AbsoluteFormIsDriveColonBackslashAndComponents) {
  Mkdir(c.File("BBS/A B"));
  const std::vector<AbsoluteCase> cases = {
      {"C:\\BBS\\TRIVIA", "C:\\BBS\\TRIVIA"},
      // The typed case stays; separators become backslashes, trailing ones go.
      {"c:/bbs//trivia/", "c:\\bbs\\trivia"},
      {"/srv/bbs/trivia", "C:\\srv\\bbs\\trivia"},
      {"\\", "C:\\"},
      {"C:\\", "C:\\"},
      // Relative paths and a bare drive start at that drive's current directory.
      {"trivia", "C:\\BBS\\trivia"},
      {"", "C:\\BBS"},
      {"C:", "C:\\BBS"},
      {".\\TRIVIA\\..\\NEW", "C:\\BBS\\NEW"},
      {"d:games", "d:\\games"},
      {"D:", "D:\\"},
      // ".." stops at the root of the drive.
      {"..\\..\\..\\x", "C:\\x"},
      {"C:\\BBS\\..\\..\\..", "C:\\"},
      // A drive need not exist to be named.
      {"E:\\X", "E:\\X"},
      // Names DOS cannot hold, even where the host has such a directory.
      {"A B", ""},
      {"DEL *.* &", ""},
      {"C:\\BBS\\X>Y", ""},
      {"C:\\A|B", ""},
  };
  for (const AbsoluteCase& a : cases) {
    std::string absolute;
    EXPECT_EQ(AbsoluteDosPath(drives, a.dos, absolute), !a.absolute.empty()) << a.dos;
    if (!a.absolute.empty()) {
      EXPECT_EQ(absolute, a.absolute) << a.dos;
    }
  }
  // With the current directory on no drive, a relative path has no absolute form.
  drives.hostCurrentDir = "/";
  std::string absolute;
  EXPECT_FALSE(AbsoluteDosPath(drives, "BBS", absolute));
  // A named drive is at its root then.
  for (const char* path : {"C:BBS", "\\BBS"}) {
    EXPECT_TRUE(AbsoluteDosPath(drives, path, absolute)) << path;
    EXPECT_EQ(absolute, "C:\\BBS") << path;
  }
}

TEST(DosNames, CharactersDosNamesCannotHold) {
  for (char ch : std::string("AZaz09-_$~!#%&'()@^{}`") + char(0x80) + char(0xE1))
    EXPECT_TRUE(IsDosNameChar(ch)) << int(ch);
  for (char ch : std::string(" .\"*+,/:;<=>?[\\]|\t\x7f") + char(0))
    EXPECT_FALSE(IsDosNameChar(ch)) << int(ch);
}

TEST_F(DosPathsTest, SameDirectoryThroughAnyMapping) {
  drives.roots[kD] = c.File("BBS");
  EXPECT_TRUE(SameDosDirectory(drives, "C:\\BBS\\TRIVIA", "d:\\trivia\\"));
  EXPECT_TRUE(SameDosDirectory(drives, "C:\\BBS", "D:\\"));
  EXPECT_FALSE(SameDosDirectory(drives, "C:\\BBS", "C:\\BBS\\TRIVIA"));
  EXPECT_FALSE(SameDosDirectory(drives, "C:\\MISSING", "C:\\MISSING"));
  EXPECT_FALSE(SameDosDirectory(drives, "E:\\", "E:\\"));
}

TEST_F(DosPathsTest, BackUpKeepsTheOldBytesUnderTheBackupName) {
  c.Write("BBS/Trivia/qzrill.cfg", "first");
  ASSERT_EQ(BackUpDosFile(drives, "C:\\BBS\\TRIVIA\\QZRILL.CFG", "QZRILL.BAK"), kOk);
  EXPECT_EQ(c.Read("BBS/Trivia/QZRILL.BAK"), "first");
  // An older backup is replaced under the name it has.
  c.Write("BBS/Trivia/qzrill.cfg", "second");
  ASSERT_EQ(BackUpDosFile(drives, "C:\\BBS\\TRIVIA\\QZRILL.CFG", "qzrill.bak"), kOk);
  EXPECT_EQ(c.Read("BBS/Trivia/QZRILL.BAK"), "second");
  EXPECT_EQ(ListDir(c.File("BBS/Trivia")), (std::vector<std::string>{"QZRILL.BAK", "qzrill.cfg"}));
  // Nothing to keep: no file, or a directory under the name.
  EXPECT_EQ(BackUpDosFile(drives, "C:\\BBS\\NEW.CFG", "NEW.BAK"), kOk);
  EXPECT_EQ(BackUpDosFile(drives, "C:\\BBS\\TRIVIA", "TRIVIA.BAK"), kOk);
  EXPECT_FALSE(c.Exists("BBS/NEW.BAK"));
  EXPECT_FALSE(c.Exists("BBS/TRIVIA.BAK"));
  // A backup that cannot be written is an error, and the file stays as it was.
  Mkdir(c.File("BBS/Trivia/LOCKED.BAK"));
  EXPECT_EQ(BackUpDosFile(drives, "C:\\BBS\\TRIVIA\\QZRILL.CFG", "LOCKED.BAK"), kAccessDenied);
  EXPECT_EQ(c.Read("BBS/Trivia/qzrill.cfg"), "second");
  EXPECT_EQ(BackUpDosFile(drives, "E:\\X.CFG", "X.BAK"), kPathNotFound);
}

struct MappingCase {
  std::string text;
  bool ok;
};

TEST_F(DosPathsTest, DriveMappingOptionText) {
  std::vector<MappingCase> cases = {
      {"e=" + d.Path(), true},
      {"F=" + c.File("BBS"), true},
      {"E=" + c.Path(), false},  // E: is mapped already
      {"G", false},
      {"G=", false},
      {"1=" + c.Path(), false},
      {"GH=" + c.Path(), false},
      {"G=" + c.File("BBS/Readme.Txt"), false},
      {"G=" + c.File("missing"), false},
  };
  DriveMap map;
  for (const MappingCase& m : cases) {
    std::string error;
    EXPECT_EQ(AddDriveMapping(map, m.text, error), m.ok) << m.text;
    EXPECT_EQ(error.empty(), m.ok) << m.text;
  }
  map.hostCurrentDir = "/";
  std::string host;
  ASSERT_EQ(MapDosPath(map, "E:\\GAMES", host), kOk);
  EXPECT_EQ(ListDir(host), (std::vector<std::string>{}));  // d/Games is empty
  EXPECT_TRUE(map.roots[kC].empty());
}

TEST_F(DosPathsTest, InstallerCommandLine) {
  InstallerOptions options;
  std::string error;
  EXPECT_EQ(ParseInstallerArgs({}, options, error), ArgsVerdict::kRun);
  EXPECT_EQ(options.drives.roots[kC], "/");

  InstallerOptions mapped;
  EXPECT_EQ(
      ParseInstallerArgs({"--drive", "c=" + c.Path(), "--drive=D=" + d.Path()}, mapped, error),
      ArgsVerdict::kRun);
  std::string host;
  ASSERT_EQ(MapDosPath(mapped.drives, "C:\\BBS", host), kOk);
  EXPECT_TRUE(DosDirectoryExists(mapped.drives, "C:\\BBS\\TRIVIA"));
  EXPECT_TRUE(DosDirectoryExists(mapped.drives, "d:\\games"));
  EXPECT_FALSE(DosDirectoryExists(mapped.drives, "E:"));

  EXPECT_EQ(ParseInstallerArgs({"--help"}, options, error), ArgsVerdict::kHelp);
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"1"}, {"--drive"}, {"--drive", "C"}, {"-x"}}) {
    error.clear();
    EXPECT_EQ(ParseInstallerArgs(bad, options, error), ArgsVerdict::kError) << bad[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace qz::testing

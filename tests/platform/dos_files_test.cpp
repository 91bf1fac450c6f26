/*
 * Runs the file layer against real files, with directories made afresh for each test that needs
 * one, so no test depends on what another left behind. The checks go from finding a name in any
 * case, through reading and replacing whole files, to telling files apart, creating them
 * exclusively and moving them aside. Many look at both the returned code and the directory
 * afterwards, because a refused or abandoned operation must also leave names and bytes as they
 * were. Symbolic links are planted where it matters whether a call acts on the link or on its
 * target. A table of errno translations closes the set.
 */
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "support/test_support.h"

namespace qz {
namespace {

using testing::TempDir;

// Keeps the permission, set-id and sticky bits and masks off the file type. If stat fails, the
// failure is recorded and the zeroed structure yields 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(ResolveName, PrefersTheExactNameAndFindsOtherCase) {
  TempDir dir;
  dir.Write("qzdata.dat", "lower");
  EXPECT_EQ(ResolveName(dir.Path(), "QZDATA.DAT"), "qzdata.dat");
  EXPECT_EQ(ResolveName(dir.Path(), "QzData.Dat"), "qzdata.dat");
  EXPECT_EQ(ResolveName(dir.Path(), "UPLOAD.DAT"), "UPLOAD.DAT");  // missing: itself
  EXPECT_EQ(ResolvePath(dir.Path(), "QZDATA.DAT"), dir.Path() + "/qzdata.dat");

  // Now both spellings exist side by side, which needs a case-sensitive file system, and each
  // request must get its exact match rather than the first that fits.
  dir.Write("QZDATA.DAT", "upper");
  EXPECT_EQ(ResolveName(dir.Path(), "QZDATA.DAT"), "QZDATA.DAT");
  EXPECT_EQ(ResolveName(dir.Path(), "qzdata.dat"), "qzdata.dat");
  EXPECT_EQ(ResolveName(dir.Path() + "/missing", "X.DAT"), "X.DAT");
}

TEST(ReadFileBytes, ReadsWholeFileOrReportsItMissing) {
  TempDir dir;
  std::string big(200000, 'b');
  // A zero byte far into a large file shows up a reader that stops at a terminator or after one
  // buffer.
  big[123456] = '\0';
  dir.Write("QZRILL.CFG", big);
  // Old contents must be replaced, not appended to; after the failed read below, the bytes of the
  // first read must be gone too.
  std::string out = "stale";
  EXPECT_EQ(ReadFileBytes(dir.Path(), "qzrill.cfg", out), kOk);
  EXPECT_EQ(out, big);
  EXPECT_EQ(ReadFileBytes(dir.Path(), "QZRILL2.CFG", out), kFileNotFound);
  EXPECT_EQ(out, "");
}

TEST(ReplaceFileBytes, KeepsTheOnDiskNameAndPermissions) {
  TempDir dir;
  dir.Write("qzuser.dat", "old contents");
  // Set with chmod, which the umask does not touch. 0640 also differs from the 0644 that a new
  // file commonly gets, so a lost mode would show.
  ASSERT_EQ(::chmod(dir.File("qzuser.dat").c_str(), 0640), 0);
  ASSERT_EQ(ReplaceFileBytes(dir.Path(), "QZUSER.DAT", "new"), kOk);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"qzuser.dat"});  // no temporary left
  EXPECT_EQ(dir.Read("qzuser.dat"), "new");
  EXPECT_EQ(ModeOf(dir.File("qzuser.dat")), mode_t(0640));
}

TEST(ReplaceFileBytes, CreatesAMissingFileAndFailsInAMissingDirectory) {
  TempDir dir;
  ASSERT_EQ(ReplaceFileBytes(dir.Path(), "QZRILL.CFG", "cfg"), kOk);
  EXPECT_EQ(dir.Read("QZRILL.CFG"), "cfg");
  EXPECT_NE(ReplaceFileBytes(dir.File("nowhere"), "QZRILL.CFG", "cfg"), kOk);
}

TEST(ReplacementFile, RemovesAPlantedSymlinkInsteadOfFollowingIt) {
  TempDir dir;
  TempDir elsewhere;
  elsewhere.Write("victim", "precious");
  // The link stands under the very name the temporary file will take; writing through it would
  // overwrite victim.
  ASSERT_EQ(::symlink(elsewhere.File("victim").c_str(), dir.File("data.tmp").c_str()), 0);
  dir.Write("QZDATA.DAT", "old");

  ReplacementFile file;
  ASSERT_EQ(file.Create(dir.Path(), "data.tmp"), kOk);
  ASSERT_EQ(file.Write("new data", 8), kOk);
  // The target is named in lower case, yet the commit must land on the existing QZDATA.DAT and not
  // add a second file.
  ASSERT_EQ(file.CommitAs("qzdata.dat"), kOk);

  EXPECT_EQ(elsewhere.Read("victim"), "precious");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"QZDATA.DAT"});
  EXPECT_EQ(dir.Read("QZDATA.DAT"), "new data");
}

TEST(ReplacementFile, DiscardLeavesTheTargetAlone) {
  TempDir dir;
  dir.Write("QZDATA.DAT", "old");
  {
    // The inner block ends the object's life before the directory is checked, so its destructor is
    // covered along with Discard.
    ReplacementFile file;
    ASSERT_EQ(file.Create(dir.Path(), "data.tmp"), kOk);
    ASSERT_EQ(file.Write("partial", 7), kOk);
    file.Discard();
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"QZDATA.DAT"});
  EXPECT_EQ(dir.Read("QZDATA.DAT"), "old");
}

TEST(RecordFile, RefusesADirectoryAndAMissingFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("QZDATA.DAT").c_str(), 0755), 0);
  RecordFile file(297);
  EXPECT_EQ(file.Open(dir.Path(), "QZDATA.DAT"), kAccessDenied);
  EXPECT_FALSE(file.IsOpen());
  // Uses the same object again: a refused Open must not spoil the next one.
  EXPECT_EQ(file.Open(dir.Path(), "UPLOAD.DAT"), kFileNotFound);
}

TEST(LookAtFile, TellsAWrittenOrReplacedFileFromAnUntouchedOne) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain pointer, so a change can work only on the
    // directory it is handed.
    void (*change)(const TempDir& dir);
    bool sameLook;
    bool sameFile;
  };
  const Case cases[] = {
      {"left alone", [](const TempDir&) {}, true, true},
      {"appended to", [](const TempDir& dir) { dir.Append("UPLOAD.DAT", "more"); }, false, true},
      {"replaced by a copy of the same bytes",
       [](const TempDir& dir) {
         // Written beside the original and renamed over it, so both exist at once and cannot share
         // an inode. Size and bytes stay equal, leaving identity to give the swap away.
         dir.Write("UPLOAD.NEW", "uploads");
         ASSERT_EQ(RenameFile(dir.File("UPLOAD.NEW"), dir.File("UPLOAD.DAT")), kOk);
       },
       false, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("UPLOAD.DAT", "uploads");
    FileSeen before, after;
    ASSERT_EQ(LookAtFile(dir.File("UPLOAD.DAT"), before), kOk) << c.what;
    c.change(dir);
    ASSERT_EQ(LookAtFile(dir.File("UPLOAD.DAT"), after), kOk) << c.what;
    EXPECT_TRUE(before.present && before.regular) << c.what;
    EXPECT_EQ(before == after, c.sameLook) << c.what;
    // Appending changes the look but not the identity: before == after is false while IsSameFileAs
    // is true.
    EXPECT_EQ(before.IsSameFileAs(after), c.sameFile) << c.what;
  }
}

TEST(LookAtFile, FollowsLinksWhereLookAtEntrySeesTheLinkItself) {
  TempDir dir;
  dir.Write("QZUSER.DAT", "players");
  // Both link targets are relative, so they resolve inside the temporary directory.
  ASSERT_EQ(::symlink("QZUSER.DAT", dir.File("link").c_str()), 0);
  ASSERT_EQ(::symlink("missing", dir.File("dangling").c_str()), 0);
  FileSeen target;
  ASSERT_EQ(LookAtFile(dir.File("QZUSER.DAT"), target), kOk);

  struct Case {
    const char* name;
    int fileRc;
    bool fileIsTarget;
    int entryRc;
  };
  const Case cases[] = {
      {"link", kOk, true, kOk},
      {"dangling", kFileNotFound, false, kOk},
      {"missing", kFileNotFound, false, kFileNotFound},
  };
  for (const Case& c : cases) {
    FileSeen file, entry;
    EXPECT_EQ(LookAtFile(dir.File(c.name), file), c.fileRc) << c.name;
    EXPECT_EQ(file == target, c.fileIsTarget) << c.name;
    EXPECT_EQ(file.present, c.fileRc == kOk) << c.name;
    EXPECT_EQ(LookAtEntry(dir.File(c.name), entry), c.entryRc) << c.name;
    // For the two links the entry is the link, not a regular file; for the missing name nothing
    // was found that could match the target.
    EXPECT_FALSE(entry.regular || entry.IsSameFileAs(target)) << c.name;
  }
}

TEST(AppendOnlyFile, CreatesOnlyUnderAFreeNameWithTheModeAsked) {
  TempDir dir;
  // Fixes the mask so that the result does not depend on the caller's: 022 takes nothing from
  // 0640, whereas 077 would leave 0600. The old mask is put back after the creation.
  const mode_t oldMask = ::umask(022);
  AppendOnlyFile file;
  ASSERT_EQ(file.CreateExclusive(dir.File("QZDATA.RCV"), 0640), kOk);
  ::umask(oldMask);
  EXPECT_EQ(ModeOf(dir.File("QZDATA.RCV")), mode_t(0640));
  ASSERT_EQ(file.Append("first "), kOk);
  ASSERT_EQ(file.Append("second"), kOk);
  EXPECT_EQ(file.DataSync(), kOk);
  EXPECT_EQ(file.Close(), kOk);
  EXPECT_EQ(dir.Read("QZDATA.RCV"), "first second");
  EXPECT_EQ(file.Append("late"), kFileNotOpen);

  // Whatever stands under the name, nothing is written to it or to what it points to.
  dir.Write("victim", "keep me");
  ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("LINKED.RCV").c_str()), 0);
  // A check that follows links would call this name free, and creating through it would make
  // nowhere appear.
  ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dir.File("DANGLING.RCV").c_str()), 0);
  for (const char* name : {"QZDATA.RCV", "LINKED.RCV", "DANGLING.RCV"}) {
    AppendOnlyFile again;
    EXPECT_EQ(again.CreateExclusive(dir.File(name), 0600), kFileExists) << name;
    EXPECT_FALSE(again.IsOpen()) << name;
  }
  EXPECT_EQ(dir.Read("QZDATA.RCV"), "first second");
  EXPECT_EQ(dir.Read("victim"), "keep me");
  EXPECT_FALSE(dir.Exists("nowhere"));
}

// A file moved aside takes the first name that nothing in the directory has, in any case
// and of any kind, and keeps its bytes; with every name taken it stays where it was.
TEST(MoveAside, TakesTheFirstFreeNameAndNeverReplacesAnything) {
  TempDir dir;
  dir.Write("JOURNAL", "kept bytes");
  dir.Write("aside.1", "other case");  // ASIDE.1 in another case
  ASSERT_EQ(symlink("nowhere", dir.File("ASIDE.2").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("ASIDE.3").c_str(), 0755), 0);
  auto candidate = [](int n) { return "ASIDE." + std::to_string(n); };

  std::string keptAs;
  // Asked for in lower case, JOURNAL is still found. Number 1 is taken by aside.1, 2 by a dangling
  // link and 3 by a directory, so 4 is the first free.
  ASSERT_EQ(MoveAside(dir.Path(), "journal", 9, candidate, keptAs), kOk);
  EXPECT_EQ(keptAs, "ASIDE.4");
  EXPECT_EQ(dir.Read("ASIDE.4"), "kept bytes");
  EXPECT_FALSE(dir.Exists("JOURNAL"));
  EXPECT_EQ(dir.Read("aside.1"), "other case");

  dir.Write("JOURNAL", "second");
  // The first move used up ASIDE.4, so with a limit of 4 no candidate is left.
  EXPECT_EQ(MoveAside(dir.Path(), "JOURNAL", 4, candidate, keptAs), kAccessDenied);
  EXPECT_EQ(dir.Read("JOURNAL"), "second");
}

TEST(ListDirectory, GivesTheNamesAsOnDiskWithoutTheDotEntries) {
  TempDir dir;
  dir.Write("qzrill.cfg", "");
  dir.Write("QZRILL2.CFG", "");
  std::vector<std::string> names = ListDirectory(dir.Path());
  // A directory is read in no fixed order, so the names are sorted first; capitals come before
  // small letters.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QZRILL2.CFG", "qzrill.cfg"}));
  // A missing directory gives an empty list, which a caller cannot tell from a directory with no
  // files.
  EXPECT_TRUE(ListDirectory(dir.File("missing")).empty());
}

// Several errno values share one DOS code: a full disk, an exceeded quota and an oversized file
// all become kShortWrite. The function is called here with errno alone, and in that form EIO
// counts as a read fault.
TEST(DosErrorFromErrno, Table) {
  const std::pair<int, int> cases[] = {
      {0, kOk},
      {ENOENT, kFileNotFound},
      {ENOTDIR, kPathNotFound},
      {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles},
      {EACCES, kAccessDenied},
      {EPERM, kAccessDenied},
      {EROFS, kAccessDenied},
      {ENOSPC, kShortWrite},
      {EDQUOT, kShortWrite},
      {EFBIG, kShortWrite},
      {EBADF, kFileNotOpen},
      {EISDIR, kAccessDenied},
      {EINVAL, kGeneralFailure},
      {EXDEV, kNotSameDevice},
      {EIO, kReadFault},
      {ENOSYS, kInvalidFunction},
      {EEXIST, kFileExists},
  };
  for (auto [err, dos] : cases) EXPECT_EQ(DosErrorFromErrno(err), dos) << "errno " << err;
}

}  // namespace
}  // namespace qz

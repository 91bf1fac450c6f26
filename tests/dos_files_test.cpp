/*
 * Checks on a real directory how DOS file names are matched whatever their case, how whole files
 * are read and replaced, and how system error numbers become DOS codes. The file tests set up a
 * TempDir directly, make the call, then compare contents, listing or mode. Comparing the full
 * listing also catches a leftover temporary or a second file under another spelling.
 */
#include "common/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "test_support.h"

namespace qz {
namespace {

using testing::TempDir;

// The mask drops the file type bits that st_mode also carries, so the result compares directly
// with a chmod value.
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

  // Both spellings now exist side by side, so each must resolve to itself; taking the first match
  // that ignores case would fail one of the two checks.
  dir.Write("QZDATA.DAT", "upper");
  EXPECT_EQ(ResolveName(dir.Path(), "QZDATA.DAT"), "QZDATA.DAT");
  EXPECT_EQ(ResolveName(dir.Path(), "qzdata.dat"), "qzdata.dat");
  EXPECT_EQ(ResolveName(dir.Path() + "/missing", "X.DAT"), "X.DAT");
}

TEST(ReadFileBytes, ReadsWholeFileOrReportsItMissing) {
  TempDir dir;
  std::string big(200000, 'b');
  // The zero byte in the middle catches a reader that treats the contents as a C string.
  big[123456] = '\0';
  dir.Write("QZRILL.CFG", big);
  std::string out = "stale";
  EXPECT_EQ(ReadFileBytes(dir.Path(), "qzrill.cfg", out), kOk);
  EXPECT_EQ(out, big);
  EXPECT_EQ(ReadFileBytes(dir.Path(), "QZRILL2.CFG", out), kFileNotFound);
  // A failed read empties the output, so earlier contents cannot pass for this file's.
  EXPECT_EQ(out, "");
}

TEST(ReplaceFileBytes, KeepsTheOnDiskNameAndPermissions) {
  TempDir dir;
  dir.Write("qzuser.dat", "old contents");
  // 0640 is not what a new file gets under the common umask 022, so a replacement that forgot to
  // copy the mode would show.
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
  // The link stands under the temporary's own name: opening it for writing without removing it
  // first would overwrite the victim in the other directory.
  ASSERT_EQ(::symlink(elsewhere.File("victim").c_str(), dir.File("data.tmp").c_str()), 0);
  dir.Write("QZDATA.DAT", "old");

  ReplacementFile file;
  ASSERT_EQ(file.Create(dir.Path(), "data.tmp"), kOk);
  ASSERT_EQ(file.Write("new data", 8), kOk);
  ASSERT_EQ(file.CommitAs("qzdata.dat"), kOk);

  EXPECT_EQ(elsewhere.Read("victim"), "precious");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"QZDATA.DAT"});
  EXPECT_EQ(dir.Read("QZDATA.DAT"), "new data");
}

TEST(ReplacementFile, DiscardLeavesTheTargetAlone) {
  TempDir dir;
  dir.Write("QZDATA.DAT", "old");
  {
    ReplacementFile file;
    ASSERT_EQ(file.Create(dir.Path(), "data.tmp"), kOk);
    ASSERT_EQ(file.Write("partial", 7), kOk);
    // The partial data is already in data.tmp here; the scope then ends, so the checks below also
    // cover the destructor.
    file.Discard();
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"QZDATA.DAT"});
  EXPECT_EQ(dir.Read("QZDATA.DAT"), "old");
}

TEST(RecordFile, RefusesADirectoryAndAMissingFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("QZDATA.DAT").c_str(), 0755), 0);
  RecordFile file(297);
  // A directory gives the same code as EISDIR in the table below.
  EXPECT_EQ(file.Open(dir.Path(), "QZDATA.DAT"), kAccessDenied);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Open(dir.Path(), "UPLOAD.DAT"), kFileNotFound);
}

// Several errno values share one DOS code, while EINVAL and EXDEV come back unchanged.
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
      {EINVAL, EINVAL},
      {EXDEV, EXDEV},
  };
  for (auto [err, dos] : cases) EXPECT_EQ(DosErrorFromErrno(err), dos) << "errno " << err;
}

}  // namespace
}  // namespace qz

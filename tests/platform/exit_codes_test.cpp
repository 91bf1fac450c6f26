// Each exit code means one thing in each program: QZM's and install's own codes are no DOS
// error number that a run-time error could end them with, and the manual pages list the
// codes each program ends with.
#include "platform/exit_codes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "platform/dos_files.h"
#include "support/test_support.h"
#include "support/tmux_driver.h"

namespace qz::testing {
namespace {

// The codes QZM and install end with that are theirs, not a file error's number.
constexpr int kOwnTerminalProgramCodes[] = {kExitNoTerminal,     kExitBadDropFile,
                                            kExitBadCommandLine, kExitLockHeld,
                                            kExitSaveRefused,    kExitReadOnlyDeclined};

// Every number the file layer can stop a run with: each errno, read and written, and the
// failures that have no errno behind them.
std::set<int> DosNumbersTheFileLayerGives() {
  std::set<int> numbers = {kShortRead, kShortWrite, kFileNotOpen, kAccessDenied};
  for (int err = 1; err < 4096; ++err)
    for (FileAccess access : {FileAccess::kReading, FileAccess::kWriting})
      numbers.insert(DosErrorFromErrno(err, access));
  return numbers;
}

TEST(ExitCodes, TheTerminalProgramsOwnCodesAreNoFileErrorsNumber) {
  const std::set<int> dos = DosNumbersTheFileLayerGives();
  for (int code : kOwnTerminalProgramCodes) {
    EXPECT_EQ(dos.count(code), 0u) << code << " is also a DOS error number";
    EXPECT_LT(code, kExitBySignal) << code << " reads as a signal";
  }
  EXPECT_EQ(std::set<int>(std::begin(kOwnTerminalProgramCodes), std::end(kOwnTerminalProgramCodes))
                .size(),
            std::size(kOwnTerminalProgramCodes));
  // The one number QZM shares with a file error means the same: a file that is not there.
  EXPECT_EQ(int(kExitFailed), int(kFileNotFound));
}

int RunCheck(const std::string& docDir, std::string& said) {
  CommandResult r =
      RunCommand({std::string(QZ_SOURCE_DIR) + "/tools/check-exit-status", QZ_SOURCE_DIR, docDir});
  said = r.err;
  return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

// The check that CI runs passes on the pages as they are, and fails on a page that lost a
// code, or lists one its program never ends with.
TEST(ExitCodes, ManualPagesListEveryCodeAndTheCheckNoticesOneMissing) {
  std::string said;
  ASSERT_EQ(RunCheck(std::string(QZ_SOURCE_DIR) + "/doc", said), 0) << said;

  struct Case {
    const char* page;
    const char* from;
    const char* to;
    const char* complaint;
  };
  for (const Case& c : {
           Case{"qzm.1.scd", "\n*10*\n", "\n", "qzm.1.scd: EXIT STATUS does not list 10"},
           Case{"qz-install.1.scd", "\n*101*\n", "\n",
                "qz-install.1.scd: EXIT STATUS does not list 101"},
           Case{"qztool.1.scd", "\n*4*\n", "\n*104*\n",
                "qztool.1.scd: EXIT STATUS lists 104, which qztool never ends with"},
       }) {
    SCOPED_TRACE(c.page);
    TempDir doc;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QZ_SOURCE_DIR) + "/doc"))
      std::filesystem::copy_file(entry.path(), doc.File(entry.path().filename().string()));
    std::string text = doc.Read(c.page);
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    doc.Write(c.page, text.replace(at, std::string(c.from).size(), c.to));
    EXPECT_EQ(RunCheck(doc.Path(), said), 1);
    EXPECT_NE(said.find(c.complaint), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace qz::testing

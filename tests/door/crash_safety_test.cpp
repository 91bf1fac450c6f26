// Crash safety of saving, shown on the real program: a save is killed at every file system
// call in turn, or fails at every write, flush and rename, and afterwards (once the editor has
// started again) the question file, the player file and the uploads are all as they were or
// all as the save made them. Needs strace; skipped without it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "door/private/save_journal.h"
#include "support/door_builder.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

// The files one save may change; absent ones are recorded as such.
const char* const kWatched[] = {"QZDATA.DAT", "QZUSER.DAT", "UPLOAD.DAT", "UPLOAD.BAK"};
using Snapshot = std::map<std::string, std::optional<std::string>>;

std::optional<std::string> ReadIfPresent(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Snapshot Take(const fs::path& door) {
  Snapshot snapshot;
  for (const char* name : kWatched) snapshot[name] = ReadIfPresent(door / name);
  return snapshot;
}

std::string Quote(const fs::path& path) {
  return "'" + path.string() + "'";
}

// A copy of a door directory as a crash left it, hard links included: a merge pins the
// uploads it merged with one, and the completion goes by it.
void CopyTree(const fs::path& from, const fs::path& to) {
  ASSERT_EQ(std::system(("cp -a " + Quote(from) + " " + Quote(to)).c_str()), 0);
}

// A scratch tree on a memory file system where there is one: the kills do not depend on
// what reaches the disk, and hundreds of flushes to a real disk would take minutes.
class Scratch {
 public:
  Scratch() {
    fs::path base = fs::exists("/dev/shm") && access("/dev/shm", W_OK) == 0
                        ? fs::path("/dev/shm")
                        : fs::temp_directory_path();
    std::string pattern = (base / "qzcrash.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

struct Scenario {
  const char* name;
  const char* keys;
  bool uploads;
  bool backup;  // an earlier merge's "UPLOAD.BAK", which the merge extends
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

class CrashSafety : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
#ifdef QZ_SANITIZED
    // The sanitizers' runtime makes system calls of its own and aborts when one that the
    // test fails on purpose is one of them; the plain build proves the saves.
    GTEST_SKIP() << "not meaningful under the sanitizers";
#endif
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "strace is not available";
    Write(scratch_.Root() / "keys", GetParam().keys);
    // N sets aside the unsaved changes that a killed or failed save leaves for recovery (and
    // is only a step to the next question when there are none).
    Write(scratch_.Root() / "restart", "1N<Esc>A");
    LayDoor();
    old_ = Take(door_);
    ASSERT_EQ(Exit(Run("")), 0);
    new_ = Take(door_);
    ASSERT_NE(old_, new_);
  }

  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  void LayDoor() {
    std::error_code ignored;
    fs::remove_all(door_, ignored);
    fs::create_directory(door_);
    DoorLayout layout;
    layout.uploads = GetParam().uploads ? 3 : 0;
    layout.numberUploads = false;
    layout.backupUploads = GetParam().backup ? 2 : 0;
    for (const auto& [name, bytes] : DoorFiles(layout)) Write(door_ / name, bytes);
  }

  // Runs the editor in the door directory with the save's keys, under `strace` options
  // when given; returns the wait status.
  int Run(const std::string& straceOptions, const char* keys = "keys") {
    std::string program = Quote(QZM_SCRIPT) + " " + Quote(scratch_.Root() / keys);
    std::string command = "cd " + Quote(door_) + " && ";
    if (!straceOptions.empty()) command += "strace -f -qq -o /dev/null " + straceOptions + " ";
    command += program + " >" + Quote(scratch_.Root() / "out") + " 2>&1";
    return std::system(command.c_str());
  }
  static int Exit(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }
  std::string Output() const {
    return ReadIfPresent(scratch_.Root() / "out").value_or("");
  }

  // How often the save makes each of `syscalls`.
  std::map<std::string, int> CountCalls(const std::string& syscalls) {
    LayDoor();
    fs::path log = scratch_.Root() / "trace.log";
    std::string command = "cd " + Quote(door_) + " && strace -f -qq -o " + Quote(log) +
                          " -e trace=" + syscalls + " " + Quote(QZM_SCRIPT) + " " +
                          Quote(scratch_.Root() / "keys") + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::map<std::string, int> counts;
    std::ifstream in(log);
    std::string line;
    std::regex call(R"(^(?:\d+\s+)?(\w+)\()");
    std::smatch match;
    while (std::getline(in, line)) {
      if (std::regex_search(line, match, call)) ++counts[match[1]];
    }
    return counts;
  }

  bool JournalLeft() const {
    return fs::exists(door_ / kJournalName);
  }
  // A journal written to its end: the save was decided and must be completed.
  bool WholeJournalLeft() const {
    std::string text = ReadIfPresent(door_ / kJournalName).value_or("");
    return text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0;
  }

  // Starts the editor again, which completes a decided save, and checks the outcome.
  void ExpectAllOldOrAllNew(const std::string& where, bool mustBeNew) {
    ASSERT_EQ(Exit(Run("", "restart")), 0) << where << ": " << Output();
    Snapshot now = Take(door_);
    EXPECT_TRUE(now == new_ || (!mustBeNew && now == old_)) << where;
    EXPECT_FALSE(JournalLeft()) << where;
    if (now == new_) {
      EXPECT_FALSE(fs::exists(door_ / "UPLOAD.TMP")) << where;
      EXPECT_FALSE(fs::exists(door_ / kUploadPin)) << where;
    }
  }

  Scratch scratch_;
  fs::path door_ = scratch_.Root() / "door";
  Snapshot old_, new_;
};

const char* const kFileCalls[] = {"openat", "write",    "fsync",     "fchmod", "fchown",
                                  "rename", "renameat", "renameat2", "unlink", "unlinkat",
                                  "close",  "link",     "linkat"};

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

TEST_P(CrashSafety, KilledAtAnyFileCallLeavesAllOldOrAllNew) {
#ifdef QZ_EMULATED
  // The trace counts the emulator's own file calls (loading the program and its libraries)
  // beside the program's, and a kill at each in turn takes many minutes under it; the native
  // build proves the saves.
  GTEST_SKIP() << "not meaningful under the emulator";
#endif
  std::vector<std::string> names(std::begin(kFileCalls), std::end(kFileCalls));
  auto counts = CountCalls(Joined(names));
  ASSERT_GT(counts["fsync"], 0);
  std::optional<fs::path> decidedState;
  for (const std::string& syscall : names) {
    for (int n = 1; n <= counts[syscall]; ++n) {
      std::string where = syscall + " #" + std::to_string(n);
      LayDoor();
      int status = Run("-e trace=" + syscall + " -e inject=" + syscall +
                       ":signal=SIGKILL:when=" + std::to_string(n));
      ASSERT_EQ(Exit(status), 128 + SIGKILL) << where << ": " << Output();
      bool decided = WholeJournalLeft();
      if (decided && !decidedState) {
        decidedState = scratch_.Root() / "decided";
        CopyTree(door_, *decidedState);
      }
      ExpectAllOldOrAllNew(where, decided);
    }
  }
  ASSERT_TRUE(decidedState) << "no kill fell between the journal and its removal";

  // The completion at start-up may itself be killed at any step, and is completed later.
  auto recoveryCalls = {"rename", "renameat", "renameat2", "unlink", "unlinkat", "fsync"};
  for (const char* syscall : recoveryCalls) {
    for (int n = 1;; ++n) {
      std::string where = std::string("completion killed at ") + syscall + " #" + std::to_string(n);
      std::error_code ignored;
      fs::remove_all(door_, ignored);
      CopyTree(*decidedState, door_);
      int status = Run(std::string("-e trace=") + syscall + " -e inject=" + syscall +
                           ":signal=SIGKILL:when=" + std::to_string(n),
                       "restart");
      if (Exit(status) == 0) break;  // the completion makes fewer calls than n
      ASSERT_EQ(Exit(status), 128 + SIGKILL) << where << ": " << Output();
      ExpectAllOldOrAllNew(where, true);
    }
  }
}

TEST_P(CrashSafety, FailedWriteFlushOrRenameStopsWithTheFilesIntact) {
  std::vector<std::string> names = {"write", "fsync", "rename", "renameat", "renameat2"};
  auto counts = CountCalls(Joined(names));
  ASSERT_GT(counts["write"], 0);
  for (const char* error : {"ENOSPC", "EIO"}) {
    for (const std::string& syscall : names) {
      for (int n = 1; n <= counts[syscall]; ++n) {
        std::string where = syscall + " #" + std::to_string(n) + " " + error;
        LayDoor();
        int status = Run("-e trace=" + syscall + " -e inject=" + syscall + ":error=" + error +
                         ":when=" + std::to_string(n));
        if (Exit(status) == 0) {
          // The failure struck the recovery journal, written while browsing: the run went on
          // without it, and the save must have been made whole.
          EXPECT_TRUE(Take(door_) == new_) << where;
          EXPECT_FALSE(JournalLeft()) << where;
          continue;
        }
        EXPECT_NE(Exit(status), 0) << where;
        EXPECT_NE(Output().find("Runtime error"), std::string::npos) << where << ": " << Output();
        if (WholeJournalLeft()) {
          // The failure came after the save was decided: the next start completes it.
          ExpectAllOldOrAllNew(where, true);
          continue;
        }
        // Otherwise nothing changed, unless the failure struck the last flush of the
        // directory, after every rename was made and the journal removed.
        Snapshot now = Take(door_);
        EXPECT_TRUE(now == old_ || (now == new_ && syscall == "fsync")) << where;
        EXPECT_FALSE(fs::exists(door_ / "data.tmp")) << where;
        EXPECT_FALSE(fs::exists(door_ / "Player.TMP")) << where;
        EXPECT_FALSE(fs::exists(door_ / "UPLOAD.TMP")) << where;
        EXPECT_FALSE(fs::exists(door_ / kUploadPin)) << where;
        EXPECT_FALSE(JournalLeft()) << where;
      }
    }
  }
}

TEST_P(CrashSafety, RenamesThatFailAfterTheSaveWasDecidedAreTriedAgainAtOnce) {
  const std::string renames = "rename,renameat,renameat2";
  // Once: the second try completes the save.
  LayDoor();
  int status = Run("-e trace=" + renames + " -e inject=" + renames + ":error=EIO:when=1");
  ASSERT_EQ(Exit(status), 0) << Output();
  EXPECT_TRUE(Take(door_) == new_);
  EXPECT_FALSE(JournalLeft());

  // Every time: the run stops saying that the next start completes the save, and it does.
  LayDoor();
  status = Run("-e trace=" + renames + " -e inject=" + renames + ":error=EIO:when=1+");
  EXPECT_NE(Exit(status), 0);
  EXPECT_NE(
      Output().find(
          "Runtime error 29 at putting the new files in place (" + std::string(std::strerror(EIO)) +
          ")\n"
          "The save will be completed when QZM or a writing qztool command next opens the door."),
      std::string::npos)
      << Output();
  EXPECT_TRUE(WholeJournalLeft());
  ExpectAllOldOrAllNew("after the failed renames", true);
}

INSTANTIATE_TEST_SUITE_P(Saves, CrashSafety,
                         ::testing::Values(Scenario{"Save", "1DND<Esc>S", false, false},
                                           Scenario{"Merge", "1DND<Esc>M", true, false},
                                           Scenario{"SecondMerge", "1DND<Esc>M", true, true},
                                           Scenario{"UploadSave", "2D<Esc>S", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::testing

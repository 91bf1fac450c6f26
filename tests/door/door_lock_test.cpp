#include "door/door_lock.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "door/door_writer.h"
#include "platform/dos_files.h"
#include "support/test_support.h"

namespace qz {
namespace {

using testing::TempDir;
using testing::WhyInaccessibleTo;

// flock locks belong to open file descriptions, so two takers in one process contend
// exactly as two processes do.
TEST(DoorLock, ASecondTakerLearnsTheHolderUntilItLetsGo) {
  TempDir door;
  door.Write("QZDATA.DAT", "game data");
  DoorLock first, second;
  LockHolder holder;
  int error = -1;
  ASSERT_EQ(first.TryTake(door.Path(), "QZM", holder, error), LockResult::kTaken);
  EXPECT_EQ(door.Read(kDoorLockFile), "QZM\n" + std::to_string(getpid()) + "\n");

  EXPECT_EQ(second.TryTake(door.Path(), "qztool import", holder, error), LockResult::kHeld);
  EXPECT_EQ(holder.program, "QZM");
  EXPECT_EQ(holder.pid, long(getpid()));
  EXPECT_EQ(DescribeHolder(holder), "QZM, process " + std::to_string(getpid()));
  EXPECT_FALSE(second.Held());

  first.Release();
  EXPECT_FALSE(door.Exists(kDoorLockFile));  // removed: the directory is as it was
  EXPECT_EQ(second.TryTake(door.Path(), "qztool import", holder, error), LockResult::kTaken);
  // The game's own files are never touched.
  EXPECT_EQ(door.Read("QZDATA.DAT"), "game data");
  EXPECT_EQ(door.List(), (std::vector<std::string>{"QZDATA.DAT", kDoorLockFile}));
  second.Release();
  EXPECT_EQ(door.List(), std::vector<std::string>{"QZDATA.DAT"});
}

// Whatever stands under the lock file's name (left by a killed holder, or put there) neither
// blocks a taker nor is written through: the lock is the directory's, and the name is
// replaced whole.
TEST(DoorLock, WhatStandsUnderTheNameNeitherBlocksNorIsWrittenThrough) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> lay;
    bool named;  // whether a refused taker learns the holder's name
  } cases[] = {
      {"a killed holder's name, mode 0600",
       [](const TempDir& d) {
         d.Write(kDoorLockFile, "QZM\n99999\n");
         ASSERT_EQ(chmod(d.File(kDoorLockFile).c_str(), 0600), 0);
       },
       true},
      {"a directory",
       [](const TempDir& d) {
         ASSERT_EQ(mkdir(d.File(kDoorLockFile).c_str(), 0755), 0);
         d.Write(std::string(kDoorLockFile) + "/inside", "kept");
       },
       false},
      {"a hard link",
       [](const TempDir& d) {
         d.Write("outside", "not ours");
         ASSERT_EQ(link(d.File("outside").c_str(), d.File(kDoorLockFile).c_str()), 0);
       },
       true},
      {"a symbolic link",
       [](const TempDir& d) {
         d.Write("outside", "not ours");
         ASSERT_EQ(symlink("outside", d.File(kDoorLockFile).c_str()), 0);
       },
       true},
      {"a pipe",
       [](const TempDir& d) { ASSERT_EQ(mkfifo(d.File(kDoorLockFile).c_str(), 0644), 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door;
    c.lay(door);
    DoorLock first, second;
    LockHolder holder;
    int error = -1;
    ASSERT_EQ(first.TryTake(door.Path(), "QZM", holder, error), LockResult::kTaken);
    EXPECT_EQ(second.TryTake(door.Path(), "qztool merge", holder, error), LockResult::kHeld);
    EXPECT_EQ(DescribeHolder(holder), c.named ? "QZM, process " + std::to_string(getpid())
                                              : std::string("another program"));
    first.Release();
    if (door.Exists("outside")) {
      EXPECT_EQ(door.Read("outside"), "not ours");
    }
    if (c.named) {
      EXPECT_FALSE(door.Exists(kDoorLockFile));
    } else {
      EXPECT_EQ(door.Read(std::string(kDoorLockFile) + "/inside"), "kept");
    }
    EXPECT_FALSE(door.Exists("QZM.LC$"));
  }
}

// The lock belongs to the directory, whichever path it is reached by.
TEST(DoorLock, AnotherPathToTheDirectoryMeetsTheSameLock) {
  TempDir door, elsewhere;
  const std::string alias = elsewhere.File("door");
  ASSERT_EQ(symlink(door.Path().c_str(), alias.c_str()), 0);
  DoorLock first, second;
  LockHolder holder;
  int error = 0;
  ASSERT_EQ(first.TryTake(door.Path(), "QZM", holder, error), LockResult::kTaken);
  EXPECT_EQ(second.TryTake(alias, "qztool import", holder, error), LockResult::kHeld);
  EXPECT_EQ(holder.program, "QZM");
}

TEST(DoorLock, TheLockFileIsFoundWhateverItsCase) {
  TempDir door;
  door.Write("qzm.lck", "");
  DoorLock first, second;
  LockHolder holder;
  int error = 0;
  ASSERT_EQ(first.TryTake(door.Path(), "QZM", holder, error), LockResult::kTaken);
  EXPECT_EQ(second.TryTake(door.Path(), "QZM", holder, error), LockResult::kHeld);
  EXPECT_EQ(door.List(), std::vector<std::string>{"qzm.lck"});
}

// Whatever is in the file is the holder's word only; it is never trusted further.
TEST(DoorLock, AnUnreadableHolderIsAnotherProgram) {
  const std::string contents[] = {"",
                                  "QZM\n",
                                  "QZM\nabc\n",
                                  "QZM\n-5\n",
                                  "QZM\n0\n",
                                  "QZM\n99999999999999999999\n",
                                  std::string(300, 'x')};
  for (const std::string& text : contents) {
    TempDir door;
    DoorLock first, second;
    LockHolder holder;
    int error = 0;
    ASSERT_EQ(first.TryTake(door.Path(), "QZM", holder, error), LockResult::kTaken);
    door.Write(kDoorLockFile, text);
    EXPECT_EQ(second.TryTake(door.Path(), "x", holder, error), LockResult::kHeld);
    EXPECT_EQ(DescribeHolder(holder), "another program") << text;
  }
}

// --- Two users ----------------------------------------------------------------------------
// Door directories are often shared by a group: the sysop and the BBS's own user, each with
// a umask of their own. These run takers as other users in forked processes (root only).

constexpr uid_t kUserA = 4242;
constexpr uid_t kUserB = 4343;
constexpr gid_t kDoorGroup = 4200;

// Runs `body` in a child process as `uid` in group kDoorGroup only, with umask 077; its
// result is the child's exit code.
pid_t ForkAs(uid_t uid, const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  umask(077);
  if (setgroups(0, nullptr) != 0 || setresgid(kDoorGroup, kDoorGroup, kDoorGroup) != 0 ||
      setresuid(uid, uid, uid) != 0)
    _exit(90);
  _exit(body());
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

enum TakeSeen { kSawTaken = 10, kSawHeldBy, kSawHeldUnnamed, kSawError, kSawUnwritable };

// What a taker as `uid` sees; when held, whether it named `expectedHolder`.
int TakeAs(uid_t uid, const std::string& dir, const std::string& expectedHolder) {
  return WaitForExit(ForkAs(uid, [&] {
    DoorLock lock;
    LockHolder holder;
    int error = 0;
    switch (lock.TryTake(dir, "qztool merge", holder, error)) {
      case LockResult::kTaken:
        return int(kSawTaken);
      case LockResult::kHeld:
        return int(DescribeHolder(holder) == expectedHolder ? kSawHeldBy : kSawHeldUnnamed);
      case LockResult::kError:
        return int(error == kAccessDenied ? kSawUnwritable : kSawError);
    }
    return 0;
  }));
}

// A holder as `uid` that keeps the lock until it is killed; returns once it holds it.
pid_t HoldAs(uid_t uid, const std::string& dir) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = ForkAs(uid, [&] {
    DoorLock lock;
    LockHolder holder;
    int error = 0;
    if (lock.TryTake(dir, "QZM", holder, error) != LockResult::kTaken) return 1;
    ssize_t sent = write(ready[1], "x", 1);
    (void)sent;
    for (;;) pause();
  });
  close(ready[1]);
  char byte = 0;
  bool held = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!held) {
    WaitForExit(pid);
    return -1;
  }
  return pid;
}

class TwoUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "taking the lock as two users needs root";
    ASSERT_EQ(chown(door.Path().c_str(), 0, kDoorGroup), 0);
    ASSERT_EQ(chmod(door.Path().c_str(), 0770), 0);  // group-writable, as BBS doors are
    const std::string why = WhyInaccessibleTo(kUserA, kDoorGroup, door.Path(), X_OK);
    if (!why.empty()) GTEST_SKIP() << "the temporary directory is closed to the users: " << why;
  }
  TempDir door;
};

// A killed holder's lock file, 0600 and another user's, as a holder with umask 077 leaves
// it: the next user takes the lock (not "access denied"), and the one after that learns its
// name.
TEST_F(TwoUsers, AnotherUsersPrivateLockFileBlocksNobody) {
  door.Write(kDoorLockFile, "QZM\n99999\n");
  ASSERT_EQ(chown(door.File(kDoorLockFile).c_str(), kUserA, kDoorGroup), 0);
  ASSERT_EQ(chmod(door.File(kDoorLockFile).c_str(), 0600), 0);

  pid_t holder = HoldAs(kUserB, door.Path());
  ASSERT_GT(holder, 0) << "user B could not take the lock";
  EXPECT_EQ(TakeAs(kUserA, door.Path(), "QZM, process " + std::to_string(holder)), kSawHeldBy);
  EXPECT_EQ(TakeAs(0, door.Path(), "QZM, process " + std::to_string(holder)), kSawHeldBy);

  // Killed outright, with its umask 077: its file stays, and still blocks nobody.
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  WaitForExit(holder);
  ASSERT_TRUE(door.Exists(kDoorLockFile));
  pid_t next = HoldAs(kUserA, door.Path());
  ASSERT_GT(next, 0) << "user A could not take the lock after B was killed";
  EXPECT_EQ(TakeAs(kUserB, door.Path(), "QZM, process " + std::to_string(next)), kSawHeldBy);
  kill(next, SIGKILL);
  WaitForExit(next);
}

// Never "no lock, go on" where the directory can be written: only a directory that cannot
// be written (so nothing needs guarding) is let through without the lock.
TEST_F(TwoUsers, OnlyAnUnwritableDirectoryGoesWithoutTheLock) {
  const struct {
    mode_t mode;
    DoorOpening::Result expected;
  } cases[] = {
      {0770, DoorOpening::kOpen},
      {0750, DoorOpening::kUnwritable},
      // Writable, but not to be listed or opened for the lock: read-only, as unwritable.
      {0730, DoorOpening::kUnwritable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(chmod(door.Path().c_str(), c.mode), 0);
    int seen = WaitForExit(ForkAs(kUserA, [&] {
      DoorWriter writer;
      return int(writer.Open(door.Path(), {"QZM", {}}).result);
    }));
    EXPECT_EQ(seen, int(c.expected));
  }
}

TEST(DoorLock, ADirectoryThatCannotHoldTheFileIsAnError) {
  TempDir door;
  DoorLock lock;
  LockHolder holder;
  int error = 0;
  EXPECT_EQ(lock.TryTake(door.File("missing"), "QZM", holder, error), LockResult::kError);
  EXPECT_EQ(error, kFileNotFound);
  EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace qz

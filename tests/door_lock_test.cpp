#include "door/door_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dos_files.h"
#include "test_support.h"

namespace qz {
namespace {

using testing::TempDir;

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

// A taker that opened the lock file just before its holder removed it must not count the
// removed file as the lock: it would hold a lock that nobody else can see.
TEST(DoorLock, AFileRemovedUnderATakerIsNotTheLock) {
  TempDir door;
  DoorLock holderLock, late, third;
  LockHolder holder;
  int error = 0;
  ASSERT_EQ(holderLock.TryTake(door.Path(), "QZM", holder, error), LockResult::kTaken);
  // What a late taker sees: the name now stands for another file than the one it locks.
  std::string moved = door.File("old.lck");
  ASSERT_EQ(rename(door.File(kDoorLockFile).c_str(), moved.c_str()), 0);
  holderLock.Release();  // its file no longer stands under the name: only emptied
  ASSERT_EQ(late.TryTake(door.Path(), "qztool", holder, error), LockResult::kTaken);
  EXPECT_EQ(third.TryTake(door.Path(), "QZM", holder, error), LockResult::kHeld);
  EXPECT_EQ(holder.program, "qztool");
  EXPECT_EQ(door.Read("old.lck"), "");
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

// One writer per door directory.
//
// A program that changes the door's files (the editor, or a command-line tool that writes
// them) first takes an advisory lock on the lock file "QZM.LCK" in the door directory. The
// lock is a flock(2) lock on an open file description, so the kernel drops it when the
// holder ends in any way, a kill included: a stale lock cannot outlive its process.
//
// The lock is never taken on the game's own files: DOS emulators map DOS share modes onto
// locks of their own on those files, and ours must never block the game.
//
// "QZM.LCK" holds, while it is locked, two text lines: the holder's program name and its
// process id in decimal. It exists only for this lock: it is created when missing and removed
// by the holder as it lets go, so an ordinary run leaves the directory as it found it. A
// killed holder leaves it behind; its contents then mean nothing, since only a file that is
// locked has a holder, and deleting it while nothing runs is harmless.
//
// Removing a lock file is safe because a taker checks, once it has the lock, that the file it
// locked still stands under the name: a waiter that opened the file just before the holder
// removed it finds it gone and starts again with a new one.
#pragma once

#include <string>

#include "door/door_files.h"

namespace qz {

// Who holds the lock, as the holder wrote it; pid 0 when it could not be read.
struct LockHolder {
  std::string program;
  long pid = 0;
};

enum class LockResult { kTaken, kHeld, kError };

// A taken lock; released when the object goes away.
class DoorLock {
 public:
  DoorLock() = default;
  ~DoorLock() { Release(); }
  DoorLock(const DoorLock&) = delete;
  DoorLock& operator=(const DoorLock&) = delete;

  // Takes the lock of door directory `dir` for `program` without waiting. kHeld fills
  // `holder`; kError gives the DOS-style error number in `error`.
  LockResult TryTake(const std::string& dir, const std::string& program, LockHolder& holder,
                     int& error);
  bool Held() const { return fd_ >= 0; }
  // Removes the lock file (or, where it cannot, empties it) and lets go of the lock.
  void Release();

 private:
  int fd_ = -1;
  std::string path_;
};

// "QZM, process 4242", or "another program" when the holder could not be read.
std::string DescribeHolder(const LockHolder& holder);

}  // namespace qz

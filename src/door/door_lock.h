// One writer per door directory.
//
// A program that changes the door's files (the editor, or a command-line tool that writes
// them) first takes an advisory flock(2) lock on the door directory itself, opened read-only.
// Why the directory and not a file in it:
//
//   - Everyone who may write the door can take it. Opening a directory for reading needs
//     no write permission and creates nothing, so the lock does not depend on a file whose
//     owner, mode or kind a taker cannot choose: a lock file made by another user with
//     umask 077, one that is a directory, or one that is a hard link to somebody else's file
//     would refuse the open, or be written through, and a taker that went on without the
//     lock would let two writers in.
//   - A stale lock cannot outlive its holder. The lock belongs to an open file description,
//     so the kernel drops it when the holder ends in any way, a kill included; nothing the
//     holder leaves behind blocks the next taker.
//
// The lock is never taken on the game's own files: DOS emulators map DOS share modes onto
// locks of their own on those files, and ours must never block the game.
//
// Beside the lock, "QZM.LCK" names the holder in text lines, its program name, its process id
// in decimal and the question files it has open (empty until it has), for the message of a
// refused taker ("UPLOAD.DAT is being edited by QZM, process 4242"). Only the
// holder writes it, and never through the old file: it writes a fresh temporary file,
// readable by all, and renames it over the name, so whatever stood there (another user's
// file, a link) is replaced and never changed or read as ours. The holder removes it as it
// lets go, so an ordinary run leaves the directory as it found it. A killed holder leaves it
// behind; it then means nothing, since the lock, not the file, says who holds the door, and
// the next holder's rename replaces it. Where the name cannot be written (the name is a
// directory, say) the lock holds all the same and a refused taker hears "another program".
//
// A directory that its user cannot write cannot be changed, so there is nothing to guard:
// the lock is then not kept, and TryTake says kAccessDenied.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "door/door_files.h"

namespace qz {

// Who holds the lock, as the holder wrote it; pid 0 when it could not be read. `files`: the
// question files it has open or is changing, as it last said ("" when none yet, or from a
// holder that does not say).
struct LockHolder {
  std::string program;
  long pid = 0;
  std::string files;
};

enum class LockResult { kTaken, kHeld, kError };

// A taken lock; released when the object goes away.
class DoorLock {
 public:
  DoorLock() = default;
  ~DoorLock() { Release(); }
  DoorLock(const DoorLock&) = delete;
  DoorLock& operator=(const DoorLock&) = delete;
  // A lock changes hands whole: the one moved from holds nothing.
  DoorLock(DoorLock&& other) noexcept { Swap(other); }
  DoorLock& operator=(DoorLock&& other) noexcept {
    if (this != &other) {
      Release();
      Swap(other);
    }
    return *this;
  }

  // Takes the lock of door directory `dir` for `program` without waiting. kHeld fills
  // `holder`; kError gives the DOS-style error number in `error` (kAccessDenied when the
  // directory cannot be written, or cannot be opened).
  LockResult TryTake(const std::string& dir, const std::string& program, LockHolder& holder,
                     int& error);
  bool Held() const { return dirFd_ >= 0; }
  // Says, in the holder's name, which question files the holder now has open (`files`, as
  // a refused taker's message names them); best effort, as the name itself is.
  void SayFiles(const std::string& dir, const std::string& program, const std::string& files);
  // Removes the holder's name that this lock wrote, and lets go of the lock.
  void Release();

 private:
  void WriteHolder(const std::string& dir, const std::string& program,
                   const std::string& files = "");
  void Swap(DoorLock& other) noexcept {
    std::swap(dirFd_, other.dirFd_);
    namePath_.swap(other.namePath_);
    std::swap(nameDevice_, other.nameDevice_);
    std::swap(nameInode_, other.nameInode_);
  }

  int dirFd_ = -1;
  std::string namePath_;  // "QZM.LCK" as this holder wrote it, or "" when it could not
  uint64_t nameDevice_ = 0;
  uint64_t nameInode_ = 0;
};

// "QZM, process 4242", or "another program" when the holder could not be read.
std::string DescribeHolder(const LockHolder& holder);

}  // namespace qz

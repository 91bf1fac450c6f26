#include "door/door_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "common/dos_files.h"

namespace qz {

namespace {

// More than any program name we write; whatever else is in the file is not ours.
constexpr size_t kHolderTextLimit = 256;

void ParseHolder(std::string_view text, LockHolder& holder) {
  size_t end = text.find('\n');
  if (end == std::string_view::npos) return;  // not (yet) written in full
  std::string_view pidText = text.substr(end + 1);
  pidText = pidText.substr(0, pidText.find('\n'));
  long pid = 0;
  for (char c : pidText) {
    if (c < '0' || c > '9' || pid > 99999999) return;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0) return;
  holder.program.clear();
  for (char c : text.substr(0, std::min<size_t>(end, 64)))
    holder.program += (c >= 32 && c < 127) ? c : '?';
  holder.pid = pid;
}

bool ReadHolder(int fd, LockHolder& holder) {
  char buffer[kHolderTextLimit];
  ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  ParseHolder(std::string_view(buffer, size_t(n)), holder);
  return holder.pid != 0;
}

// The holder writes its name just after taking the lock; a caller refused in between
// waits a moment for it rather than report an unknown holder.
void AwaitHolder(int fd, LockHolder& holder) {
  holder = LockHolder{};
  for (int attempt = 0; attempt < 50 && !ReadHolder(fd, holder); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
}

// Best effort: only a refused caller's message depends on this text, never the lock itself.
void WriteHolder(int fd, const std::string& program) {
  std::string text = program + "\n" + std::to_string(long(::getpid())) + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  (void)written;
}

constexpr int kTakeAttempts = 20;

// Whether the open file `fd` is the file that `path` names now.
bool StandsAt(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

LockResult DoorLock::TryTake(const std::string& dir, const std::string& program, LockHolder& holder,
                             int& error) {
  Release();
  error = kOk;
  // Each pass either decides or finds that the file it locked was removed under it by a
  // holder letting go; the passes are bounded so a file removed over and over cannot hang us.
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    std::string path = ResolvePath(dir, kDoorLockFile);
    int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool writable = fd >= 0;
    // A lock file made by another user may be read-only to us; a lock needs no write access,
    // only our name stays unwritten.
    if (fd < 0 && errno == EACCES) {
      fd = OpenDescriptor(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      // No lock file, and none may be made: the directory itself is closed to us.
      if (fd < 0 && errno == ENOENT) errno = EACCES;
    }
    if (fd < 0) {
      error = DosErrorFromErrno(errno);
      return LockResult::kError;
    }
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      int err = errno;
      if (err == EWOULDBLOCK) AwaitHolder(fd, holder);
      ::close(fd);
      if (err == EWOULDBLOCK) return LockResult::kHeld;
      error = DosErrorFromErrno(err);
      return LockResult::kError;
    }
    if (!StandsAt(fd, path)) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    path_ = path;
    if (writable) WriteHolder(fd, program);
    return LockResult::kTaken;
  }
  error = kAccessDenied;
  return LockResult::kError;
}

void DoorLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so a waiter that opened it finds it gone and makes a new one;
  // only our own file is removed, never one that someone put in its place. Where the
  // directory may not be written, it is emptied instead, so no later reader takes our name
  // for a holder's; a read-only descriptor cannot do even that, which is harmless too.
  if (!StandsAt(fd_, path_) || ::unlink(path_.c_str()) != 0) {
    int emptied = ::ftruncate(fd_, 0);
    (void)emptied;
  }
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

std::string DescribeHolder(const LockHolder& holder) {
  if (holder.pid == 0) return "another program";
  return holder.program + ", process " + std::to_string(holder.pid);
}

}  // namespace qz

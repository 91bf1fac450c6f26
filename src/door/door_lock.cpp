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

#include "platform/dos_files.h"

namespace qz {

namespace {

// The holder's name is written here first, then renamed to "QZM.LCK". Only the holder
// writes it, so one fixed name is enough; a copy left by a killed holder is removed first.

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
  // The third line, which holders that say nothing of their files leave out.
  holder.files.clear();
  size_t filesAt = text.find('\n', end + 1);
  if (filesAt == std::string_view::npos) return;
  std::string_view files = text.substr(filesAt + 1);
  files = files.substr(0, files.find('\n'));
  for (char c : files.substr(0, std::min<size_t>(files.size(), 64)))
    holder.files += (c >= 32 && c < 127) ? c : '?';
}

// Only a regular file is read, without waiting on it: the name may stand for a directory,
// a pipe or a link that someone put there.
bool ReadHolder(const std::string& dir, LockHolder& holder) {
  std::string path = ResolvePath(dir, kDoorLockFile);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  char buffer[kHolderTextLimit];
  ssize_t n =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::pread(fd, buffer, sizeof buffer, 0) : -1;
  ::close(fd);
  if (n <= 0) return false;
  ParseHolder(std::string_view(buffer, size_t(n)), holder);
  return holder.pid != 0;
}

// The holder writes its name just after taking the lock; a caller refused in between
// waits a moment for it rather than report an unknown holder.
void AwaitHolder(const std::string& dir, LockHolder& holder) {
  holder = LockHolder{};
  for (int attempt = 0; attempt < 50 && !ReadHolder(dir, holder); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
}

int LockWithoutWaiting(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

}  // namespace

LockResult DoorLock::TryTake(const std::string& dir, const std::string& program, LockHolder& holder,
                             int& error) {
  Release();
  error = kOk;
  const std::string where = DirOf(dir);
  int fd = OpenDescriptor(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = DosErrorFromErrno(errno);
    return LockResult::kError;
  }
  if (int err = LockWithoutWaiting(fd)) {
    ::close(fd);
    if (err == EWOULDBLOCK) {
      AwaitHolder(dir, holder);
      return LockResult::kHeld;
    }
    error = DosErrorFromErrno(err);
    return LockResult::kError;
  }
  // Nothing can change here, so nobody needs keeping out; and holding the lock would only
  // turn away a user who can write the directory.
  if (CheckWriteAccess(where) != 0) {
    ::close(fd);
    error = kAccessDenied;
    return LockResult::kError;
  }
  dirFd_ = fd;
  WriteHolder(dir, program);
  return LockResult::kTaken;
}

// Best effort: only a refused caller's message depends on this name, never the lock itself.
void DoorLock::SayFiles(const std::string& dir, const std::string& program,
                        const std::string& files) {
  if (Held()) WriteHolder(dir, program, files);
}

void DoorLock::WriteHolder(const std::string& dir, const std::string& program,
                           const std::string& files) {
  const std::string temp = JoinPath(dir, kDoorLockTemp);
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  struct stat st {};
  // Readable by every taker whatever the holder's umask: the name is all a refused one
  // learns of who holds the door.
  int modeSet = ::fchmod(fd, 0644);  // a file system without modes has none to set
  (void)modeSet;
  std::string text = program + "\n" + std::to_string(long(::getpid())) + "\n";
  if (!files.empty()) text += files + "\n";
  bool written = WriteAll(fd, text.data(), text.size()) == kOk && ::fstat(fd, &st) == 0;
  ::close(fd);
  const std::string name = ResolvePath(dir, kDoorLockFile);
  if (!written || ::rename(temp.c_str(), name.c_str()) != 0) {
    ::unlink(temp.c_str());
    return;
  }
  namePath_ = name;
  nameDevice_ = uint64_t(st.st_dev);
  nameInode_ = uint64_t(st.st_ino);
}

void DoorLock::Release() {
  if (dirFd_ < 0) return;
  // Only the name this holder wrote is removed, never one that someone put in its place;
  // no other taker writes the name without the lock, which is still held here.
  if (!namePath_.empty()) {
    FileSeen seen;
    if (LookAtEntry(namePath_, seen) == kOk && seen.device == nameDevice_ &&
        seen.inode == nameInode_)
      ::unlink(namePath_.c_str());
  }
  ::close(dirFd_);
  dirFd_ = -1;
  namePath_.clear();
}

std::string DescribeHolder(const LockHolder& holder) {
  if (holder.pid == 0) return "another program";
  return holder.program + ", process " + std::to_string(holder.pid);
}

}  // namespace qz

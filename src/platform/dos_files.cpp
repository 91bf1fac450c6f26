/*
 * Does the program's file work through POSIX calls and reports the results as DOS-style error
 * numbers. A failed system call goes through one errno mapping, which also notes the errno for the
 * thread, so that a message can later name the cause. Lookups by directory and name ignore case,
 * as DOS does. A file is replaced through a temporary one in the same directory: create, write,
 * take the old attributes, sync, rename, then sync the directory, and that order must hold.
 * Records are read through a read-ahead buffer, and injected faults let a test make chosen calls
 * fail.
 */
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace qz {

namespace {

// The last error this thread's file calls failed with, and the errno behind it.
struct LastFileError {
  int dos = 0;
  int system = 0;
};
thread_local LastFileError lastFileError;

// Set per thread, so a fault injected by one thread does not disturb the file calls of another.
thread_local std::function<int(std::string_view, const std::string&)> injectedFault;
// Shared by all threads, unlike the hook above: a fault set on one thread also reaches a DataSync
// that runs on another.
std::atomic<int> injectedSyncError{0};

int MapErrno(int err, FileAccess access) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EISDIR:
    case EPERM:
    case ELOOP:
    // A read-only disk refuses as a file without write permission does: the editor then
    // offers to browse it read-only.
    case EROFS:
    case ETXTBSY:
      return kAccessDenied;
    case ENOMEM:
      return kInsufficientMemory;
    case ENOSYS:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    // Where both names have the same value, a second case label for it would not compile, hence
    // the condition around it.
    case ENOTSUP:
#endif
      return kInvalidFunction;
    case EXDEV:
      return kNotSameDevice;
    // The one errno whose DOS number depends on what the caller was doing; the others ignore
    // `access`.
    case EIO:
      return access == FileAccess::kWriting ? kWriteFault : kReadFault;
    case EEXIST:
      return kFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kShortWrite;
    case EBADF:
      return kFileNotOpen;
    default:
      return kGeneralFailure;
  }
}

// A failure with no errno behind it, noted so that no earlier errno is taken for its cause.
int Failure(int dosError) {
  lastFileError = {dosError, 0};
  return dosError;
}

// The fault a test injected into `call` on `path`, set in errno; false when there is none.
bool Faulted(std::string_view call, const std::string& path) {
  // Callers treat true just like a failed system call: errno is set, so the same error path runs
  // as for a real failure.
  if (!injectedFault) return false;
  int err = injectedFault(call, path);
  if (err == 0) return false;
  errno = err;
  return true;
}

}  // namespace

// Translates only: unlike DosErrorFromErrno, it leaves the thread's noted failure as it was.
int DosNumberOfErrno(int err, FileAccess access) {
  return MapErrno(err, access);
}

int DosErrorFromErrno(int err, FileAccess access) {
  int dos = MapErrno(err, access);
  lastFileError = {dos, err};
  return dos;
}

int SystemErrorBehind(int dosError) {
  // The errno is handed out only when the noted failure carries the same DOS number. After a noted
  // kFileNotFound, a question about kAccessDenied gets 0 rather than an unrelated cause. A success
  // elsewhere does not clear the note, so ask soon after the failure.
  return dosError != 0 && lastFileError.dos == dosError ? lastFileError.system : 0;
}

void NoteFileError(int dosError, int systemError) {
  lastFileError = {dosError, systemError};
}

std::string SystemErrorWords(int systemError) {
  return systemError == 0 ? std::string() : std::string(std::strerror(systemError));
}

bool NoHardLinks(int systemError) {
  // EPERM belongs here because link(2) gives it on Linux for a file system that has no hard links.
  return systemError == EPERM || systemError == EOPNOTSUPP || systemError == ENOTSUP ||
         systemError == ENOSYS;
}

ScopedFileFault::ScopedFileFault(
    std::function<int(std::string_view call, const std::string& path)> fault) {
  injectedFault = std::move(fault);
}

ScopedFileFault::~ScopedFileFault() {
  // Clears the hook rather than restoring an earlier one, so these scopes must not be nested. It
  // must also run on the thread that set the fault, since the hook is per thread.
  injectedFault = nullptr;
}

ScopedSyncFault::ScopedSyncFault(int err) {
  injectedSyncError = err;
}

ScopedSyncFault::~ScopedSyncFault() {
  injectedSyncError = 0;
}

// Gives the raw descriptor, or -1 with errno set, and leaves the mapping to the caller, who knows
// whether it was reading or writing. `mode` counts only when the flags create a file.
int OpenDescriptor(const std::string& path, int flags, unsigned mode) {
  if (Faulted("open", path)) return -1;
  return ::open(path.c_str(), flags, mode_t(mode));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded, whatever the locale; bytes above 127 have to match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

namespace {

// Hands every name in `dir` ("." and ".." included) to `each` until it returns false.
template <typename Each>
void ForEachEntry(const std::string& dir, Each each) {
  // The handle closes the directory on every way out, the early stop included. A directory that
  // cannot be opened yields no names and no error, so ListDirectory then returns an empty list.
  std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
  if (!handle) return;
  while (dirent* entry = readdir(handle.get()))
    if (!each(std::string_view(entry->d_name))) return;
}

}  // namespace

// An exact match wins over one that differs in case; without one, the first such name in directory
// order is taken. With only "trivia.cfg" present, "TRIVIA.CFG" gives "trivia.cfg". When nothing
// matches, the name comes back as given, so that a new file gets the spelling asked for.
std::string ResolveName(const std::string& dir, const std::string& name) {
  std::string found;
  bool exact = false;
  ForEachEntry(dir.empty() ? "." : dir, [&](std::string_view candidate) {
    exact = candidate == name;
    if (found.empty() && EqualsIgnoreCase(candidate, name)) found = candidate;
    // Stops at an exact match, which also keeps a later name from resetting `exact`.
    return !exact;
  });
  return exact || found.empty() ? name : found;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  ForEachEntry(dir, [&](std::string_view name) {
    if (name != "." && name != "..") names.emplace_back(name);
    return true;
  });
  return names;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ResolvePath(const std::string& dir, const std::string& name) {
  return JoinPath(dir, ResolveName(dir, name));
}

namespace {

int LastError(FileAccess access = FileAccess::kReading) {
  // Reads errno, so it must run straight after the failed call, before another call can change it.
  return DosErrorFromErrno(errno, access);
}

int LastWriteError() {
  return LastError(FileAccess::kWriting);
}

// What stat(2) or lstat(2) returned, as a FileSeen.
int Seen(int statResult, const struct stat& st, FileSeen& seen) {
  // Cleared first, so that after a failure the caller sees an absent file and not the values of an
  // earlier look.
  seen = FileSeen{};
  if (statResult != 0) return LastError();
  seen.present = true;
  seen.regular = S_ISREG(st.st_mode);
  seen.device = uint64_t(st.st_dev);
  seen.inode = uint64_t(st.st_ino);
  seen.size = int64_t(st.st_size);
  // Nanoseconds are kept beside the seconds, so two changes within the same second can still be
  // told apart.
  seen.modified = {int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
  seen.changed = {int64_t(st.st_ctim.tv_sec), int64_t(st.st_ctim.tv_nsec)};
  return kOk;
}

}  // namespace

// Writes every byte, retrying after interruptions; a short write is a full disk.
int WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // write(2) may take only part of the bytes; the pointer and the count then move on and the
    // rest is tried again.
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastWriteError();
    if (n == 0) return Failure(kShortWrite);
    bytes += n;
    size -= size_t(n);
  }
  return kOk;
}

int LookAtFile(const std::string& path, FileSeen& seen) {
  struct stat st {};
  int result = ::stat(path.c_str(), &st);
  return Seen(result, st, seen);
}

// Looks at the entry itself: a symbolic link is present but not regular, even when it leads
// nowhere. LookAtFile follows the link and reports a dangling one as not found.
int LookAtEntry(const std::string& path, FileSeen& seen) {
  struct stat st {};
  int result = ::lstat(path.c_str(), &st);
  return Seen(result, st, seen);
}

bool FileExists(const std::string& dir, const std::string& name) {
  FileSeen seen;
  // False covers a failed look as well as a missing file or a directory, so it does not prove that
  // the name is free.
  return LookAtFile(ResolvePath(dir, name), seen) == kOk && seen.regular;
}

bool IsNonRegularFile(const std::string& dir, const std::string& name) {
  FileSeen seen;
  return LookAtFile(ResolvePath(dir, name), seen) == kOk && !seen.regular;
}

std::string NameInMessage(const std::string& dir, const std::string& name) {
  return IsNonRegularFile(dir, name) ? name + ", which is not a regular file" : name;
}

int CheckWriteAccess(const std::string& path) {
  // Returns an errno, not a DOS number. AT_EACCESS asks for the effective user, the one an open
  // would be judged by.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int CheckReadAccess(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int LinkFile(const std::string& from, const std::string& to) {
  if (Faulted("link", from)) return LastWriteError();
  return ::link(from.c_str(), to.c_str()) == 0 ? kOk : LastWriteError();
}

int RenameFile(const std::string& from, const std::string& to) {
  if (Faulted("rename", from)) return LastWriteError();
  return ::rename(from.c_str(), to.c_str()) == 0 ? kOk : LastWriteError();
}

// Tries candidates 1 to `most` and moves the file to the first free one: with the first name taken
// and the second free, it lands on the second. `keptAs` is set only once the file has moved, and
// running out of names is reported as access denied.
int MoveAside(const std::string& dir, const std::string& name, int most,
              const std::function<std::string(int)>& candidate, std::string& keptAs) {
  const std::string from = ResolvePath(dir, name);
  for (int n = 1; n <= most; ++n) {
    std::string aside = candidate(n);
    FileSeen seen;
    // Looking at the entry makes a dangling link count as taken. A failure other than "not found"
    // leaves the name's state unknown, so it ends the search.
    int looked = LookAtEntry(ResolvePath(dir, aside), seen);
    if (looked == kOk) continue;
    if (looked != kFileNotFound) return looked;
    const std::string to = JoinPath(dir, aside);
    // A link fails when the name already exists, whereas a rename would silently replace what is
    // there.
    int linked = LinkFile(from, to);
    if (linked == kFileExists) continue;  // taken since the look
    // After the link both names hold the file, and removing the old one completes the move. Where
    // the link was refused for another reason, such as a file system without hard links, the file
    // is renamed instead.
    int moved = linked == kOk ? RemovePath(from) : RenameFile(from, to);
    if (moved != kOk) return moved;
    keptAs = aside;
    return SyncDirectory(dir);
  }
  return Failure(kAccessDenied);
}

int RemovePath(const std::string& path) {
  // A file that is already gone counts as removed, so callers can clear leftovers without looking
  // first.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return kOk;
  return LastWriteError();
}

int MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return kOk;
  return LastWriteError();
}

// Follows a symbolic link to the file it stands for, because a rename onto the link would replace
// the link and leave that file unchanged. For a link to /data/b.cfg the results are "/data" and
// "b.cfg", which lets a temporary file be made beside the real one.
int ResolveReplaceTarget(const std::string& dir, const std::string& name, std::string& targetDir,
                         std::string& targetName) {
  targetDir = dir.empty() ? "." : dir;
  targetName = ResolveName(targetDir, name);
  std::string path = targetDir + "/" + targetName;
  struct stat st {};
  // A plain file, or a name that does not exist yet, is its own target.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return kOk;
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
  // A link that leads nowhere has no real path and is reported as an error.
  if (!real) return LastError();
  std::string resolved = real.get();
  size_t slash = resolved.rfind('/');
  // For a file directly under the root the part before the slash is empty, so the root is named
  // outright.
  targetDir = slash == 0 ? "/" : resolved.substr(0, slash);
  targetName = resolved.substr(slash + 1);
  return kOk;
}

namespace {

// Opens an existing file for reading (and writing) only when it is a regular file. Without
// O_NONBLOCK the open of a pipe would wait for a writer; on a regular file it changes nothing.
int OpenRegular(const std::string& path, int access, int& fd) {
  fd = OpenDescriptor(path, access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return LastError();
  struct stat st {};
  // The test is made on the open descriptor, not the path, so the file checked is the very one
  // that will be used.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Callers must not be left with the number of a closed descriptor, which a later open could
    // reuse.
    fd = -1;
    return Failure(kAccessDenied);
  }
  return kOk;
}

// Reads up to `size` bytes; `got` tells how many arrived before the end of the file.
int ReadUpTo(int fd, void* data, size_t size, size_t& got) {
  auto* bytes = static_cast<uint8_t*>(data);
  got = 0;
  while (got < size) {
    // One read may return less than asked without being at the end, so the loop goes on until the
    // buffer is full or read gives 0. ReadPieces relies on this: fewer bytes than wanted means the
    // file has ended.
    ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) break;
    got += size_t(n);
  }
  return kOk;
}

// Reads `fd` from where it stands, at most `limit` bytes, into `buffer` a piece at a time and
// hands each piece to `each`; every piece but the last fills the buffer. An error that `each`
// returns ends the reading and is returned.
template <typename Each>
int ReadPieces(int fd, uint8_t* buffer, size_t bufferSize, int64_t limit, Each each) {
  int64_t total = 0;
  while (total < limit) {
    // The last piece is cut to the limit: with a limit of 100000 and a buffer of 65536, the pieces
    // are 65536 and 34464 bytes.
    size_t want = size_t(std::min<int64_t>(limit - total, int64_t(bufferSize)));
    size_t got = 0;
    if (int rc = ReadUpTo(fd, buffer, want, got)) return rc;
    if (got == 0) break;
    if (int rc = each(buffer, got)) return rc;
    total += int64_t(got);
    if (got < want) break;
  }
  return kOk;
}

// Reads `fd` to its end, appending to `out`.
int ReadToEnd(int fd, std::string& out) {
  uint8_t buffer[65536];
  return ReadPieces(fd, buffer, sizeof buffer, INT64_MAX, [&out](const uint8_t* piece, size_t n) {
    out.append(reinterpret_cast<const char*>(piece), n);
    return kOk;
  });
}

}  // namespace

std::string DirOf(const std::string& dir) {
  return dir.empty() ? "." : dir;
}

RecordFile::~RecordFile() {
  Close();
}

int RecordFile::Open(const std::string& dir, const std::string& name, bool readOnly) {
  // The earlier file is closed first, so after a failed Open no file is open, though `path_`
  // already names the one that was tried.
  Close();
  path_ = ResolvePath(dir, name);
  // A device or a pipe in a file's place would be read for ever or block the program.
  int fd = -1;
  if (int rc = OpenRegular(path_, readOnly ? O_RDONLY : O_RDWR, fd)) return rc;
  fd_ = fd;
  position_ = 0;
  // Drops what was read ahead from an earlier file; otherwise its records could be served as this
  // one's.
  bufferLength_ = 0;
  knownSize_ = 0;
  return kOk;
}

int RecordFile::Close() {
  if (fd_ < 0) return kOk;
  int rc = ::close(fd_) == 0 ? kOk : LastError();
  // Forgotten even when close reports an error, since closing the same number again could hit a
  // file opened meanwhile.
  fd_ = -1;
  return rc;
}

int RecordFile::Count(int64_t& count) const {
  count = 0;
  if (fd_ < 0) return kFileNotOpen;
  struct stat st {};
  if (fstat(fd_, &st) != 0) return LastError();
  // Counts whole records only: 1050 bytes in records of 100 make 10.
  count = int64_t(st.st_size) / int64_t(recordSize_);
  return kOk;
}

// Only notes the position; nothing is read and an index past the end is accepted, so it is the
// next read that finds the end.
int RecordFile::Seek(int64_t index) {
  if (fd_ < 0) return kFileNotOpen;
  if (index < 0) return kShortRead;
  position_ = index;
  return kOk;
}

int RecordFile::Refill(int64_t offset) {
  constexpr size_t kReadAhead = 256 * 1024;
  // Never smaller than one record, or a large record could not be delivered at all.
  buffer_.resize(std::max(kReadAhead, recordSize_));
  bufferStart_ = offset;
  bufferLength_ = 0;
  while (bufferLength_ < buffer_.size()) {
    // pread takes its own offset, so the descriptor's position plays no part and position_ alone
    // decides what comes next.
    ssize_t n = ::pread(fd_, buffer_.data() + bufferLength_, buffer_.size() - bufferLength_,
                        off_t(offset + int64_t(bufferLength_)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) break;
    bufferLength_ += size_t(n);
  }
  return kOk;
}

// Hands out all whole records buffered from the current position and steps past them. `records`
// points into the buffer and holds only until the next refill. A return of kOk with a count of 0
// means the end of the file.
int RecordFile::ReadRecords(const uint8_t*& records, size_t& count) {
  count = 0;
  if (fd_ < 0) return kFileNotOpen;
  int64_t offset = position_ * int64_t(recordSize_);
  int64_t bufferEnd = bufferStart_ + int64_t(bufferLength_);
  // Refills unless the whole next record is buffered. With records of 100 bytes, the 262144 bytes
  // hold 2621 records and 44 bytes over; the next call starts at 262100, needs bytes up to 262200,
  // and so reads again from 262100.
  if (offset < bufferStart_ || offset + int64_t(recordSize_) > bufferEnd) {
    if (int rc = Refill(offset)) return rc;
    if (bufferLength_ == 0) return kOk;
    // Some bytes, but fewer than a record: a truncated tail is an error, not an end.
    if (bufferLength_ < recordSize_) return Failure(kShortRead);
    bufferEnd = bufferStart_ + int64_t(bufferLength_);
  }
  count = size_t(bufferEnd - offset) / recordSize_;
  records = buffer_.data() + (offset - bufferStart_);
  position_ += int64_t(count);
  return kOk;
}

// Reads anew from the file whatever is buffered, and delivers one record. Here the end of the file
// is a short read, not a success with nothing delivered.
int RecordFile::ReadAfterRefill(const uint8_t*& record) {
  if (fd_ < 0) return kFileNotOpen;
  int64_t offset = position_ * int64_t(recordSize_);
  if (int rc = Refill(offset)) return rc;
  if (bufferLength_ < recordSize_) return Failure(kShortRead);
  record = buffer_.data();
  ++position_;
  return kOk;
}

int RecordFile::Read(uint8_t* record) {
  const uint8_t* bytes = nullptr;
  if (int rc = ReadInPlace(bytes)) return rc;
  // The copy belongs to the caller and outlasts the next refill, unlike the pointer from
  // ReadInPlace.
  std::memcpy(record, bytes, recordSize_);
  return kOk;
}

int RecordFile::AskAtEnd(bool& atEnd) const {
  // Set before anything can fail, so a loop that looks only at `atEnd` also stops on an error.
  atEnd = true;
  if (fd_ < 0) return kFileNotOpen;
  int64_t offset = position_ * int64_t(recordSize_);
  struct stat st {};
  if (fstat(fd_, &st) != 0) return LastError();
  knownSize_ = int64_t(st.st_size);
  // A partial last record is not yet the end; the read that follows reports it as short.
  atEnd = offset >= knownSize_;
  return kOk;
}

ReplacementFile::~ReplacementFile() {
  // Closes the descriptor but leaves the temporary file on disk; a caller that gives up must call
  // Discard to remove it.
  if (fd_ >= 0) ::close(fd_);
}

int ReplacementFile::Create(const std::string& dir, const std::string& tempName) {
  dir_ = DirOf(dir);
  tempName_ = ResolveName(dir_, tempName);
  tempPath_ = dir_ + "/" + tempName_;
  finished_ = false;
  gathered_.clear();
  // Clears a leftover from an interrupted run. The exclusive open below then succeeds only if it
  // makes a new file itself.
  if (int rc = RemovePath(tempPath_)) return rc;
  fd_ = OpenDescriptor(tempPath_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  return fd_ < 0 ? LastWriteError() : kOk;
}

int ReplacementFile::Write(const void* data, size_t size) {
  constexpr size_t kGatherLimit = 256 * 1024;
  if (fd_ < 0) return kFileNotOpen;
  const auto* bytes = static_cast<const uint8_t*>(data);
  gathered_.insert(gathered_.end(), bytes, bytes + size);
  // Small writes are gathered until 256 KB are waiting, so a full disk may show only in a later
  // Write or in Finish.
  return gathered_.size() >= kGatherLimit ? WriteGathered() : kOk;
}

int ReplacementFile::WriteGathered() {
  int rc = gathered_.empty() ? kOk : WriteAll(fd_, gathered_.data(), gathered_.size());
  // Emptied even after a failure: the bytes are not tried again, so after an error the file has to
  // be discarded.
  gathered_.clear();
  return rc;
}

namespace {

// Whether a failed fchown or fchmod only says that the file system keeps no such attribute
// or lacks the call: FAT (through the kernel or FUSE) gives every file the mount's owner and
// bits, and refuses or lacks the calls to change them.
bool AttributesNotKept(int err) {
  return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

// Gives `fd` the owner of `old` when it has another: a file system that keeps owners then
// gave the new file ours. Where one can be set nothing is skipped: a failure is an error.
int TakeOwner(int fd, const std::string& tempPath, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return LastError();
  // With nothing to change the call is skipped, so a file system that refuses ownership changes
  // causes no error here.
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return kOk;
  if (Faulted("fchown", tempPath) || ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return AttributesNotKept(errno) ? kOk : LastWriteError();
  return kOk;
}

// Gives `fd` the permission bits of `old` when it has others. The new file is ours, so a
// refusal (EPERM) can only come from a file system that stores no such bits.
int TakeMode(int fd, const std::string& tempPath, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return LastError();
  // 07777 covers the permission, set-id and sticky bits and leaves out the file type, which fchmod
  // cannot set.
  if ((now.st_mode & 07777) == (old.st_mode & 07777)) return kOk;
  if (Faulted("fchmod", tempPath) || ::fchmod(fd, old.st_mode & 07777) != 0)
    return AttributesNotKept(errno) || errno == EPERM ? kOk : LastWriteError();
  return kOk;
}

}  // namespace

// Needs the descriptor still open, so it has to come before Finish. When there is no target yet,
// the new file keeps the mode it was created with. The owner is taken over only when running as
// root, since other users cannot give files away.
int ReplacementFile::TakeAttributesOf(const std::string& targetName) {
  if (fd_ < 0) return Failure(kFileNotOpen);
  struct stat old {};
  if (::stat(ResolvePath(dir_, targetName).c_str(), &old) != 0)
    return errno == ENOENT ? kOk : LastError();
  // Owner first: a change of owner clears the set-id bits that the mode then restores.
  if (geteuid() == 0)
    if (int rc = TakeOwner(fd_, tempPath_, old)) return rc;
  return TakeMode(fd_, tempPath_, old);
}

int ReplacementFile::Finish() {
  if (fd_ < 0) return finished_ ? kOk : kFileNotOpen;
  int rc = WriteGathered();
  // The contents must reach the disk before a rename gives them the real name, or a crash could
  // leave that name on an incomplete file.
  if (rc == kOk && ::fsync(fd_) != 0) rc = LastWriteError();
  // The file is closed whatever happened before, and a close error counts only when there was no
  // earlier one.
  if (::close(fd_) != 0 && rc == kOk) rc = LastWriteError();
  fd_ = -1;
  finished_ = rc == kOk;
  return rc;
}

int ReplacementFile::CommitAs(const std::string& targetName) {
  // The replacement keeps what the operator set on the old file.
  if (int rc = TakeAttributesOf(targetName)) return rc;
  // From here the file is synced and closed; a failure before the rename leaves the old target
  // untouched.
  if (int rc = Finish()) return rc;
  std::string target = ResolvePath(dir_, targetName);
  if (int rc = RenameFile(tempPath_, target)) return rc;
  // The temporary name no longer exists, so a Discard after a failed directory sync has nothing to
  // remove.
  tempPath_.clear();
  return SyncDirectory(dir_);
}

int ReplacementFile::CopyFrom(const std::string& dir, const std::string& name) {
  int in = -1;
  if (int rc = OpenRegular(ResolvePath(dir, name), O_RDONLY, in)) return rc;
  uint8_t buffer[65536];
  // The pieces go through Write, so the copy is added after whatever was written before and its
  // last part may still be waiting in memory on return.
  int rc = ReadPieces(in, buffer, sizeof buffer, INT64_MAX,
                      [this](const uint8_t* piece, size_t n) { return Write(piece, n); });
  ::close(in);
  return rc;
}

// Works at any stage: closed, renamed or never created, each step checks whether there is
// something left to do.
void ReplacementFile::Discard() {
  gathered_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) RemovePath(tempPath_);
  tempPath_.clear();
}

int SyncDirectory(const std::string& dir) {
  int fd = ::open(DirOf(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  // A rename or a new name is an entry in the directory, and syncing the file alone does not put
  // that entry on the disk.
  int rc = ::fsync(fd) == 0 ? kOk : LastWriteError();
  ::close(fd);
  return rc;
}

int HeldFile::Open(const std::string& path) {
  Close();
  return OpenRegular(path, O_RDONLY, fd_);
}

void HeldFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Asks the descriptor, so it describes the file that was opened even if its path has since been
// renamed or given to another file.
int HeldFile::Look(FileSeen& seen) const {
  if (fd_ < 0) return Failure(kFileNotOpen);
  struct stat st {};
  int result = ::fstat(fd_, &st);
  return Seen(result, st, seen);
}

int HeldFile::ReadFrom(int64_t from, std::string& out) const {
  if (fd_ < 0) return Failure(kFileNotOpen);
  if (::lseek(fd_, off_t(from), SEEK_SET) < 0) return LastError();
  // Adds to `out` without clearing it, so a caller can follow a growing file by passing the offset
  // reached so far.
  return ReadToEnd(fd_, out);
}

namespace {

// Opens `path` for appending, making it (exclusively) when there is none; `made` says which.
int OpenForAppending(const std::string& path, int& fd, bool& made) {
  constexpr int kAppend = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  // Two rounds settle a race: the first open finds no file, the exclusive create finds one made
  // meanwhile, and the second round opens that with `made` false again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    made = false;
    fd = OpenDescriptor(path, kAppend);
    if (fd >= 0 || errno != ENOENT) break;
    made = true;
    fd = OpenDescriptor(path, kAppend | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd >= 0 || errno != EEXIST) break;  // made by someone else meanwhile: open that
  }
  return fd < 0 ? LastWriteError() : kOk;
}

}  // namespace

int AppendToFile(const std::string& path, std::string_view bytes, const std::string& like) {
  int fd = -1;
  bool made = false;
  if (int rc = OpenForAppending(path, fd, made)) return rc;
  struct stat st {};
  int rc = ::fstat(fd, &st) == 0 ? kOk : LastError();
  if (rc == kOk && !S_ISREG(st.st_mode)) rc = Failure(kAccessDenied);
  struct stat model {};
  // Only a file made by this call takes the owner and mode of `like`; an existing one keeps its
  // own. A model that cannot be looked at is passed over, and the bytes are still written.
  if (rc == kOk && made && !like.empty() && ::stat(like.c_str(), &model) == 0) {
    if (geteuid() == 0) rc = TakeOwner(fd, path, model);
    if (rc == kOk) rc = TakeMode(fd, path, model);
  }
  if (rc == kOk) rc = WriteAll(fd, bytes.data(), bytes.size());
  if (rc == kOk && ::fsync(fd) != 0) rc = LastWriteError();
  if (::close(fd) != 0 && rc == kOk) rc = LastWriteError();
  return rc;
}

int WriteAtOffset(const std::string& path, int64_t offset, std::string_view bytes) {
  int fd = -1;
  if (int rc = OpenRegular(path, O_WRONLY, fd)) return rc;
  int rc = kOk;
  for (size_t done = 0; rc == kOk && done < bytes.size();) {
    ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      rc = LastWriteError();
    else if (n == 0)
      rc = Failure(kShortWrite);
    else
      done += size_t(n);
  }
  if (rc == kOk && ::fsync(fd) != 0) rc = LastWriteError();
  if (::close(fd) != 0 && rc == kOk) rc = LastWriteError();
  return rc;
}

int CutFile(const std::string& path, int64_t size) {
  int fd = -1;
  if (int rc = OpenRegular(path, O_WRONLY, fd)) return rc;
  // ftruncate also lengthens: a `size` beyond the end fills the gap with zero bytes.
  int rc = ::ftruncate(fd, off_t(size)) == 0 ? kOk : LastWriteError();
  if (rc == kOk && ::fsync(fd) != 0) rc = LastWriteError();
  if (::close(fd) != 0 && rc == kOk) rc = LastWriteError();
  return rc;
}

int RemoveFile(const std::string& dir, const std::string& name) {
  // Joins the name as spelled, without the lookup that ignores case, so a file whose name differs
  // in case stays and the result is still kOk.
  return RemovePath(JoinPath(dir, name));
}

int ReadFileBytes(const std::string& dir, const std::string& name, std::string& out) {
  out.clear();
  int fd = -1;
  if (int rc = OpenRegular(ResolvePath(dir, name), O_RDONLY, fd)) return rc;
  int rc = ReadToEnd(fd, out);
  ::close(fd);
  return rc;
}

int ReadFileBytesNoFollow(const std::string& path, std::string& out, int64_t& modified) {
  out.clear();
  modified = 0;
  int fd = OpenDescriptor(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return LastError();  // a symbolic link (ELOOP) is access denied
  struct stat st {};
  int rc = ::fstat(fd, &st) == 0 ? kOk : LastError();
  if (rc == kOk && !S_ISREG(st.st_mode)) rc = Failure(kAccessDenied);
  // Comes from the same open file as the bytes; it stays 0 when the file could not be examined.
  modified = int64_t(st.st_mtime);
  if (rc == kOk) rc = ReadToEnd(fd, out);
  ::close(fd);
  return rc;
}

int ReadLeadingBytes(const std::string& path, int64_t size, size_t pieceSize,
                     const std::function<void(const uint8_t* piece, size_t length)>& each) {
  int fd = OpenDescriptor(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::vector<uint8_t> buffer(pieceSize);
  int64_t read = 0;
  int rc = ReadPieces(fd, buffer.data(), buffer.size(), size, [&](const uint8_t* piece, size_t n) {
    each(piece, n);
    read += int64_t(n);
    return kOk;
  });
  ::close(fd);
  // A file shorter than `size` is noticed only at its end: with 700 bytes of a wanted 1000, `each`
  // has already received the 700 when the short read is returned.
  if (rc == kOk && read < size) rc = Failure(kShortRead);
  return rc;
}

AppendOnlyFile& AppendOnlyFile::operator=(AppendOnlyFile&& other) noexcept {
  // Without this test, assigning an object to itself would close its own file.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    // The descriptor has one owner at a time, or both objects would close it.
    other.fd_ = -1;
  }
  return *this;
}

int AppendOnlyFile::CreateExclusive(const std::string& path, unsigned mode) {
  Close();
  // An existing name, even a symbolic link, makes this fail, so the file is always a new one.
  fd_ = OpenDescriptor(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  return fd_ < 0 ? LastWriteError() : kOk;
}

int AppendOnlyFile::Append(std::string_view bytes) {
  if (fd_ < 0) return kFileNotOpen;
  // The bytes go straight to the system without gathering, but they are sure to be on the disk
  // only after DataSync.
  return WriteAll(fd_, bytes.data(), bytes.size());
}

int AppendOnlyFile::DataSync(int* systemError) const {
  // An injected error takes the place of the real call, so a test sees a failed sync without
  // touching the disk. `systemError`, when given, receives the errno, or 0 on success.
  int err = injectedSyncError.load();
  if (err == 0 && ::fdatasync(fd_) != 0) err = errno;
  if (systemError) *systemError = err;
  return err == 0 ? kOk : DosErrorFromErrno(err, FileAccess::kWriting);
}

int AppendOnlyFile::Close() {
  if (fd_ < 0) return kOk;
  int rc = ::close(fd_) == 0 ? kOk : LastError();
  fd_ = -1;
  return rc;
}

int ReplaceFileBytes(const std::string& dir, const std::string& name, std::string_view bytes) {
  ReplacementFile file;
  // The temporary file stands beside the target, "scores.dat.$$$" for "scores.dat", so the rename
  // stays within one directory.
  std::string tempName = ResolveName(DirOf(dir), name) + ".$$$";
  int rc = file.Create(dir, tempName);
  if (rc == kOk) rc = file.Write(bytes.data(), bytes.size());
  if (rc == kOk) rc = file.CommitAs(name);
  // Removes the temporary file after a failure at any step before the rename; after it, only the
  // directory sync can have failed and the new contents stay.
  if (rc != kOk) file.Discard();
  return rc;
}

int WriteBackupBytes(const std::string& dir, const std::string& backupName, std::string_view bytes,
                     const std::string& likeName) {
  ReplacementFile backup;
  int rc = backup.Create(dir, backupName + ".$$$");
  if (rc == kOk) rc = backup.Write(bytes.data(), bytes.size());
  // The backup takes its attributes from `likeName`, not from an older backup as CommitAs would
  // have it, so the steps are written out here.
  if (rc == kOk) rc = backup.TakeAttributesOf(likeName);
  if (rc == kOk) rc = backup.Finish();
  // Replaces an earlier backup in one step, and only once the new one is synced and closed.
  if (rc == kOk) rc = RenameFile(backup.TempPath(), JoinPath(dir, backupName));
  if (rc != kOk) {
    backup.Discard();
    return rc;
  }
  return SyncDirectory(dir);
}

}  // namespace qz

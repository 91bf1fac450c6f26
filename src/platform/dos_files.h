// DOS-style files on a POSIX host: names matched without regard to case, fixed-size record
// files, and replacement through a temporary file. Every operation returns a DOS-style error
// number (0 = success) instead of stopping; the program edge decides what is fatal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// DOS-style error numbers that the programs report. Every errno maps to the number of the
// same kind; one DOS has no word for is a general failure, never a number of another kind.
enum DosError : int {
  kOk = 0,
  kInvalidFunction = 1,  // the file system lacks the call (ENOSYS, EOPNOTSUPP)
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInsufficientMemory = 8,
  kNotSameDevice = 17,  // a rename across file systems (EXDEV)
  kWriteFault = 29,     // an I/O error while writing
  kReadFault = 30,      // an I/O error while reading or opening
  kGeneralFailure = 31,
  kFileExists = 80,
  kShortRead = 100,
  kShortWrite = 101,  // also a full disk or quota
  kFileNotOpen = 103,
};

// Whether the failed call read or wrote, which decides what an I/O error (EIO) is.
enum class FileAccess { kReading, kWriting };

// Writes every byte to `fd`, retrying after interruptions; a short write is a full disk.
int WriteAll(int fd, const void* data, size_t size);

// Maps an errno value to its DOS number, and notes both for SystemErrorBehind.
int DosErrorFromErrno(int err, FileAccess access = FileAccess::kReading);
// The same number, for a message only: notes nothing as the last error.
int DosNumberOfErrno(int err, FileAccess access = FileAccess::kReading);

// The errno behind `dosError` when it was the last error this thread's file calls failed
// with; 0 when that error had no errno behind it (a short read, a file that is no regular
// file) or was another one. Lets a message add the system's own words to the DOS number.
int SystemErrorBehind(int dosError);
// Notes `dosError` and the errno behind it as the last error again, after a clean-up whose
// own calls may have noted others, so that the message still has the system's words.
void NoteFileError(int dosError, int systemError);
// The system's words for `systemError` ("Input/output error"); "" for 0.
std::string SystemErrorWords(int systemError);

// Whether `systemError`, from link(2), says that the file system makes no hard links (FAT
// gives EPERM, others EOPNOTSUPP or ENOSYS), so another way than a link must be taken.
bool NoHardLinks(int systemError);

// A test seam: makes the calls of this thread fail as a faulty disk would. `fault` is asked
// with the call's name ("open", "link", "rename", "fchown", "fchmod") and the path, and
// returns the errno to fail with, or 0 to make the call. Set for the lifetime of the object.
class ScopedFileFault {
 public:
  explicit ScopedFileFault(
      std::function<int(std::string_view call, const std::string& path)> fault);
  ~ScopedFileFault();
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;
};

// A test seam for the flushes of AppendOnlyFile, which a background thread makes where the
// seam above (this thread's calls only) cannot reach: every DataSync fails with `err`, in any
// thread, while the object lives.
class ScopedSyncFault {
 public:
  explicit ScopedSyncFault(int err);
  ~ScopedSyncFault();
  ScopedSyncFault(const ScopedSyncFault&) = delete;
  ScopedSyncFault& operator=(const ScopedSyncFault&) = delete;
};

// open(2) through the seam above, for modules that manage a descriptor of their own: -1 with
// errno set on failure.
int OpenDescriptor(const std::string& path, int flags, unsigned mode = 0);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The entry of `dir` that matches `name` without regard to case (an exact match wins), or
// `name` itself when none exists. A file is always replaced under the name it has on disk,
// so a directory never holds two names that differ only in case.
std::string ResolveName(const std::string& dir, const std::string& name);
// The directory `dir` names: "." for "", the current directory.
std::string DirOf(const std::string& dir);
// `name` in `dir`, spelt exactly as given: "." or "" as dir gives the bare name.
std::string JoinPath(const std::string& dir, const std::string& name);
// JoinPath(dir, ResolveName(dir, name)).
std::string ResolvePath(const std::string& dir, const std::string& name);

// The names in `dir` as they are on disk, without "." and "..", in the directory's own
// order; none when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& dir);

bool FileExists(const std::string& dir, const std::string& name);
// True when `name` exists (after following links) and is not a regular file: a device, a
// pipe or a directory, which no file of the programs may be.
bool IsNonRegularFile(const std::string& dir, const std::string& name);
// `name` for a message about it, followed by ", which is not a regular file" when it is a
// device, a pipe or a directory: the likeliest reason an operation on it failed.
std::string NameInMessage(const std::string& dir, const std::string& name);

// A moment of a file system clock, to the nanosecond.
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// A file as seen at one moment: which file it is (device and inode), its size and its
// modification and change times. Two looks that compare equal saw the same file, unwritten
// in between (but for a write within one tick of the clock that changed no size).
struct FileSeen {
  bool present = false;  // every other field is zero when nothing was there
  bool regular = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  FileTime modified;
  FileTime changed;
  bool operator==(const FileSeen&) const = default;
  // The same file on disk, whatever names it has: same device and inode.
  bool IsSameFileAs(const FileSeen& other) const {
    return inode == other.inode && device == other.device;
  }
};

// Looks at `path` exactly as spelt, following symbolic links; on an error `seen` is the
// absent file and kFileNotFound means nothing is there.
int LookAtFile(const std::string& path, FileSeen& seen);
// As LookAtFile, but a symbolic link is seen as the link itself, not what it points to.
int LookAtEntry(const std::string& path, FileSeen& seen);

// 0 when the program, as the user it runs as (its effective ids), may write `path`;
// otherwise the errno that says why (EACCES, EROFS, ENOENT, ...). Deliberately not a DOS
// number: a read-only disk and a missing permission are both "access denied" in DOS, and
// the editor's messages tell them apart.
int CheckWriteAccess(const std::string& path);
// The same for reading (for a directory: listing it).
int CheckReadAccess(const std::string& path);

// The file operations below take paths exactly as spelt (no matching without regard to
// case) and return DOS-style errors as DosErrorFromErrno gives them (an existing name is
// kFileExists, a rename across file systems kNotSameDevice).

// Gives the file `from` the additional name `to` (a hard link); `to` must not exist.
int LinkFile(const std::string& from, const std::string& to);
// Renames `from` to `to` in one step, replacing a file `to`.
int RenameFile(const std::string& from, const std::string& to);
// Moves the file `name` in `dir` aside, to the first of the names `candidate(1)` ..
// `candidate(most)` that no entry of `dir` has in any case, and never over anything: it
// gets the new name as a hard link and then loses the old one (a plain rename where the file
// system has no links). The directory is flushed. `keptAs` is the name it now has;
// kAccessDenied when every name was taken.
int MoveAside(const std::string& dir, const std::string& name, int most,
              const std::function<std::string(int)>& candidate, std::string& keptAs);
// Removes the name `path` (a symbolic link itself, never what it points to); a name already
// gone is no error.
int RemovePath(const std::string& path);
// Creates the directory `path` with permission bits 0755 (less the umask); a name that
// exists already is no error.
int MakeDirectory(const std::string& path);

// Reads the whole (small) regular file at `path` without following a symbolic link: a link,
// like anything else that is not a regular file, is access denied. `modified` is the file's
// modification time in seconds.
int ReadFileBytesNoFollow(const std::string& path, std::string& out, int64_t& modified);

// Hands the first `size` bytes of the file at `path` to `each`, in order, in pieces of
// exactly `pieceSize` bytes but for the last; kShortRead when the file ends sooner (the
// pieces read so far have been handed on).
int ReadLeadingBytes(const std::string& path, int64_t size, size_t pieceSize,
                     const std::function<void(const uint8_t* piece, size_t length)>& each);

// A small file that only grows, such as a journal of changes, written an entry at a time
// so that a kill leaves whole entries behind and at most the last one cut off.
class AppendOnlyFile {
 public:
  AppendOnlyFile() = default;
  ~AppendOnlyFile() { Close(); }
  AppendOnlyFile(AppendOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  AppendOnlyFile& operator=(AppendOnlyFile&& other) noexcept;
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

  // Creates the file at `path` with permission bits `mode` (less the umask), exclusively
  // and never through a symbolic link: any existing name, a link pointing nowhere included,
  // is refused and nothing is written to what it names.
  int CreateExclusive(const std::string& path, unsigned mode);
  // Writes `bytes` with one write(2), which a local disk takes whole for an entry of a few
  // hundred bytes; only after an interruption or a short write does the rest follow.
  int Append(std::string_view bytes);
  // Flushes the appended data to disk (fdatasync). Takes no lock and allocates nothing, so
  // a background thread may call it while another one appends. `systemError` (when given)
  // is set to the errno of a failure, which the calling thread's last error would also say.
  int DataSync(int* systemError = nullptr) const;
  // Closes the file without flushing it.
  int Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Where a new version of `name` must be put: the file itself, or the file that a symbolic
// link of that name points to, so that the link stays a link to the replaced file.
// `targetDir` and `targetName` are set to that file's directory and name on disk.
int ResolveReplaceTarget(const std::string& dir, const std::string& name, std::string& targetDir,
                         std::string& targetName);

// A file of fixed-size records, opened for reading and writing as DOS opens one, so a file
// that cannot be written is refused at once. Reads move whole records; a read that gets
// less than a whole record fails with kShortRead.
class RecordFile {
 public:
  explicit RecordFile(size_t recordSize) : recordSize_(recordSize) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens an existing regular file (never creates one), for reading and writing unless
  // `readOnly`; anything but a regular file is access denied.
  int Open(const std::string& dir, const std::string& name, bool readOnly = false);
  int Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Records in the file: its size divided by the record size, rounded down.
  int Count(int64_t& count) const;
  int Seek(int64_t index);
  int Read(uint8_t* record);
  // Read without the copy: `record` points into the read-ahead and stays valid until the
  // next call on this file.
  int ReadInPlace(const uint8_t*& record) {
    // Passes over the whole file go through here once a record, so the common case is inline.
    int64_t offset = position_ * int64_t(recordSize_);
    if (fd_ < 0 || offset < bufferStart_ ||
        offset + int64_t(recordSize_) > bufferStart_ + int64_t(bufferLength_))
      return ReadAfterRefill(record);
    record = buffer_.data() + (offset - bufferStart_);
    ++position_;
    return kOk;
  }
  // Hands out, in place, every whole record from the current position that the read-ahead
  // holds (refilling it first when it holds none), and moves past them. `count` is 0 at
  // the end of the file; a partial last record fails with kShortRead when it is reached.
  int ReadRecords(const uint8_t*& records, size_t& count);
  // True when the byte position is at or past the file size.
  int AtEnd(bool& atEnd) const {
    atEnd = false;
    return fd_ >= 0 && position_ * int64_t(recordSize_) < knownSize_ ? kOk : AskAtEnd(atEnd);
  }
  int64_t Position() const { return position_; }
  const std::string& Path() const { return path_; }

 private:
  int Refill(int64_t offset);
  int ReadAfterRefill(const uint8_t*& record);
  int AskAtEnd(bool& atEnd) const;

  size_t recordSize_;
  int fd_ = -1;
  int64_t position_ = 0;  // in records
  std::string path_;
  // Read-ahead, so that a pass over the file costs about what one plain read of it does.
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;  // byte offset of buffer_[0]
  size_t bufferLength_ = 0;
  // The size the file had when last asked. Nothing shortens a file in place (replacements
  // are new files), so a position below it is not at the end without asking again.
  mutable int64_t knownSize_ = 0;
};

// Writes a new version of a file beside it and then puts it in the old one's place, so
// that the target is at every moment either the old file or the complete new one.
class ReplacementFile {
 public:
  ~ReplacementFile();
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates `tempName` in `dir` afresh: a stale file or a planted symbolic link of that
  // name is removed first, and the new file is created exclusively.
  int Create(const std::string& dir, const std::string& tempName);
  // Appends `size` bytes. Writes are gathered into large ones, so that writing a file record
  // by record costs about what copying it does; an error may therefore show only at a later
  // Write or at Finish.
  int Write(const void* data, size_t size);
  // Gives the open temporary file the permission bits and (when run as root) the owner of
  // `targetName`; a missing target changes nothing. Where the file system keeps no such
  // attributes (FAT: every file has the mount's owner and bits) nothing is copied.
  int TakeAttributesOf(const std::string& targetName);
  // Writes what is gathered, flushes the data to disk and closes the file; the temporary
  // file keeps its name, for a caller that renames it itself.
  int Finish();
  // Takes the attributes of `targetName` (matched without regard to case), finishes the
  // file and renames it over the target; the directory is flushed so that the rename
  // survives a crash.
  int CommitAs(const std::string& targetName);
  // Appends every byte of the regular file `name` in `dir`.
  int CopyFrom(const std::string& dir, const std::string& name);
  // Removes the temporary file if it was not committed.
  void Discard();
  const std::string& TempPath() const { return tempPath_; }
  // The temporary file's name as it is on disk.
  const std::string& TempName() const { return tempName_; }

 private:
  int WriteGathered();

  int fd_ = -1;
  std::string dir_;
  std::string tempName_;
  std::string tempPath_;
  bool finished_ = false;
  std::vector<uint8_t> gathered_;
};

// Flushes the directory entry changes of `dir` to disk.
int SyncDirectory(const std::string& dir);

// A file held open for reading by its descriptor, so that it can still be looked at and read
// after its name was renamed or removed: what the game wrote into it meanwhile is found.
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() { Close(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  // Opens the regular file at `path` (following a symbolic link) read-only.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The file as it is now, whatever names it has.
  int Look(FileSeen& seen) const;
  // Appends the bytes from `from` to the end of the file as it is now to `out`.
  int ReadFrom(int64_t from, std::string& out) const;

 private:
  int fd_ = -1;
};

// Appends `bytes` to the file at `path` and flushes it to disk. The append is made with
// O_APPEND, so that a game appending at the same moment loses nothing. Where there is no
// such file it is made, with the permission bits (and, run as root, the owner) of the file
// `like`, so that the game can go on writing it; 0644 less the umask when `like` is "".
int AppendToFile(const std::string& path, std::string_view bytes, const std::string& like = "");
// Writes `bytes` at `offset` into the existing regular file at `path` and flushes it.
int WriteAtOffset(const std::string& path, int64_t offset, std::string_view bytes);
// Cuts the existing regular file at `path` to `size` bytes and flushes it.
int CutFile(const std::string& path, int64_t size);

// Reads a whole (small) regular file; kFileNotFound when it does not exist, access denied
// when it is not a regular file.
int ReadFileBytes(const std::string& dir, const std::string& name, std::string& out);
// Removes the name `name` (exactly as spelt) from `dir`; a name already gone is no error.
int RemoveFile(const std::string& dir, const std::string& name);
// Replaces `name` in `dir` with `bytes` through a temporary file.
int ReplaceFileBytes(const std::string& dir, const std::string& name, std::string_view bytes);
// Writes `bytes` as `backupName` in `dir` through a temporary file, with the permission bits
// and owner of `likeName` there: a backup is no easier to read than the file it keeps.
int WriteBackupBytes(const std::string& dir, const std::string& backupName, std::string_view bytes,
                     const std::string& likeName);

}  // namespace qz

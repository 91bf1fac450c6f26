// DOS-style files on a POSIX host: names matched without regard to case, fixed-size record
// files, and replacement through a temporary file. Every operation returns a DOS-style error
// number (0 = success) instead of stopping; the program edge decides what is fatal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// DOS-style error numbers that the programs report.
enum DosError : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kShortRead = 100,
  kShortWrite = 101,
  kFileNotOpen = 103,
};

// Maps an errno value to its DOS number where DOS has one, otherwise the errno itself.
int DosErrorFromErrno(int err);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The entry of `dir` that matches `name` without regard to case (an exact match wins), or
// `name` itself when none exists. A file is always replaced under the name it has on disk,
// so a directory never holds two names that differ only in case.
std::string ResolveName(const std::string& dir, const std::string& name);
// `dir` + "/" + ResolveName(dir, name); "." as dir gives the bare name.
std::string ResolvePath(const std::string& dir, const std::string& name);

bool FileExists(const std::string& dir, const std::string& name);
// True when `name` exists (after following links) and is not a regular file: a device, a
// pipe or a directory, which no file of the programs may be.
bool IsNonRegularFile(const std::string& dir, const std::string& name);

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
  // `targetName`; a missing target changes nothing.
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

// Reads a whole (small) regular file; kFileNotFound when it does not exist, access denied
// when it is not a regular file.
int ReadFileBytes(const std::string& dir, const std::string& name, std::string& out);
// Removes the name `name` (exactly as spelt) from `dir`; a name already gone is no error.
int RemoveFile(const std::string& dir, const std::string& name);
// Replaces `name` in `dir` with `bytes` through a temporary file.
int ReplaceFileBytes(const std::string& dir, const std::string& name, std::string_view bytes);

}  // namespace qz

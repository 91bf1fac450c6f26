/*
 * Writes, reads back and retires the log of stored edits. The header and each entry end in a
 * checksum over their own preceding bytes, which the parser tests before it takes any field from
 * them. Create and Replace build a flushed file and hand it to Adopt, which starts the background
 * thread; Append writes and marks the file dirty, and that thread flushes it. The thread uses
 * file_, so it must be joined through Close before file_ is closed or replaced.
 */
#include "door/recovery_journal.h"

#include <chrono>

#include "door/door_files.h"
#include "platform/dos_files.h"
#include "platform/little_endian.h"
#include "platform/process.h"

namespace qz {

namespace {

// The array also holds a terminating zero, which is not part of the format; hence the separate
// size of 8.
constexpr char kMagic[] = "QZRCV1\r\n";
constexpr size_t kMagicSize = 8;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr uint8_t kRecordEntry = 'R';
constexpr size_t kChunk = 1 << 16;  // a multiple of 8, so chunks chain into one checksum
// The journal holds questions and answers: for its owner's eyes only.
constexpr unsigned kPrivateMode = 0600;

void PutU64(std::string& out, uint64_t value) {
  uint8_t bytes[8];
  PutLittle64(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

const uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// Creates the journal file `path` exclusively and without following a link, so that
// nothing planted under the name is written to, holding the header and `slots`, and flushes
// its data.
int CreateWhole(const std::string& path, const std::string& fileName, const FileIdentity& identity,
                const std::vector<CacheSlot>& slots, AppendOnlyFile& file) {
  // A failure after this line leaves `file` open, which tells the callers that the file at `path`
  // is theirs to remove.
  if (int rc = file.CreateExclusive(path, kPrivateMode)) return rc;
  std::string bytes = FormatRecoveryHeader(fileName, identity);
  for (const CacheSlot& slot : slots) bytes += FormatRecoveryEntry(slot.position, slot.record);
  if (int rc = file.Append(bytes)) return rc;
  return file.DataSync();
}

}  // namespace

uint64_t Checksum64(const void* data, size_t size, uint64_t seed) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t hash = seed;
  size_t i = 0;
  // For 20 bytes this takes two words and leaves four single bytes to the loop below. A piece that
  // is no multiple of 8 would end in single bytes and so must be the last of a chain.
  for (; i + 8 <= size; i += 8) {
    hash = (hash ^ GetLittle64(bytes + i)) * kFnvPrime;
  }
  for (; i < size; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
  return hash;
}

std::string RecoveryJournalName(const std::string& dataFileName) {
  // A name without a dot gives npos, and substr then keeps it whole.
  size_t dot = dataFileName.rfind('.');
  return dataFileName.substr(0, dot) + kRecoveryExtension;
}

int IdentifyFile(const std::string& dir, const std::string& name, int64_t size,
                 FileIdentity& identity) {
  // A checksum over no bytes returns the seed, which starts the chain and is also the result for
  // size 0.
  identity = FileIdentity{size, Checksum64(nullptr, 0)};
  // Every piece but the last is a whole chunk, so every checksum call but the last covers a
  // multiple of 8 bytes.
  return ReadLeadingBytes(ResolvePath(dir, name), size, kChunk,
                          [&identity](const uint8_t* piece, size_t length) {
                            identity.checksum = Checksum64(piece, length, identity.checksum);
                          });
}

int IdentifyWholeFile(const std::string& dir, const std::string& name, FileIdentity& identity) {
  FileSeen seen;
  // The size is taken first and just that many bytes are read, so what is appended in between
  // stays out of the identity.
  if (int rc = LookAtFile(ResolvePath(dir, name), seen)) return rc;
  return IdentifyFile(dir, name, seen.size, identity);
}

std::string FormatRecoveryHeader(const std::string& fileName, const FileIdentity& identity) {
  std::string out(kMagic, kMagicSize);
  std::string name = fileName.substr(0, kRecoveryNameCapacity);
  out.push_back(char(name.size()));
  out += name;
  out.append(kRecoveryNameCapacity - name.size(), '\0');
  PutU64(out, uint64_t(identity.size));
  PutU64(out, identity.checksum);
  // The checksum is computed before PutU64 appends to `out`, so it covers the first 37 bytes and
  // not itself.
  PutU64(out, Checksum64(out.data(), out.size()));
  return out;
}

std::string FormatRecoveryEntry(int64_t position, const QuestionRecord& record) {
  std::string out(1, char(kRecordEntry));
  PutU64(out, uint64_t(position));
  uint8_t packed[kQuestionRecordSize];
  PackQuestion(record, packed);
  out.append(reinterpret_cast<const char*>(packed), sizeof packed);
  PutU64(out, Checksum64(out.data(), out.size()));
  return out;
}

int ReadRecoveryJournal(const std::string& dir, const std::string& name, std::string& bytes,
                        int64_t& modified) {
  return ReadFileBytesNoFollow(JoinPath(dir, name), bytes, modified);
}

bool ParseRecoveryJournal(std::string_view bytes, RecoveredChanges& changes) {
  changes = RecoveredChanges{};
  const size_t checked = kRecoveryHeaderSize - 8;
  if (bytes.size() < kRecoveryHeaderSize || bytes.substr(0, kMagicSize) != kMagic) return false;
  const uint8_t* header = Bytes(bytes);
  if (GetLittle64(header + checked) != Checksum64(header, checked)) return false;
  size_t nameLength = header[kMagicSize];
  if (nameLength == 0 || nameLength > kRecoveryNameCapacity) return false;
  changes.fileName.assign(bytes.data() + kMagicSize + 1, nameLength);
  changes.identity.size = int64_t(GetLittle64(header + 21));
  changes.identity.checksum = GetLittle64(header + 29);
  if (changes.identity.size < 0) return false;

  for (size_t at = kRecoveryHeaderSize; at < bytes.size(); at += kRecoveryEntrySize) {
    std::string_view entry = bytes.substr(at, kRecoveryEntrySize);
    const uint8_t* e = Bytes(entry);
    const size_t body = kRecoveryEntrySize - 8;
    // The length is tested first, so a short entry is never read past its end.
    bool good = entry.size() == kRecoveryEntrySize && e[0] == kRecordEntry &&
                GetLittle64(e + body) == Checksum64(e, body);
    if (!good) {
      // Only the last entry may have been cut off by a kill or a power cut.
      changes.tornTail = at + kRecoveryEntrySize >= bytes.size();
      return changes.tornTail;
    }
    CacheSlot slot;
    slot.position = int64_t(GetLittle64(e + 1));
    UnpackQuestion(e + 9, slot.record);
    changes.entries.push_back(slot);
  }
  return true;
}

RecoveryJournal::~RecoveryJournal() {
  Close();
}

int RecoveryJournal::Adopt(AppendOnlyFile file) {
  // No flush thread runs here, so these fields are set without the lock; stopping_ may still be
  // true from an earlier Close.
  file_ = std::move(file);
  stopping_ = false;
  dirty_ = false;
  flushError_ = 0;
  // The flush thread takes no signals: the key loop must be the one that sees them.
  flusher_ = StartThreadWithoutSignals([this] { FlushLoop(); });
  return kOk;
}

void RecoveryJournal::FlushLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait(lock, [this] { return stopping_ || dirty_.load(); });
    if (stopping_) break;
    // Changes made in quick succession reach the disk together.
    wake_.wait_for(lock, kRecoveryFlushInterval, [this] { return stopping_; });
    // Cleared before the flush, not after it: an entry appended while DataSync runs sets the mark
    // again and gets a flush of its own.
    if (!dirty_.exchange(false)) continue;
    int err = 0;
    file_.DataSync(&err);
    flushError_ = err;
    // Written but not on disk: the next flush tries again, with or without a new change.
    if (err != 0) dirty_ = true;
  }
}

int RecoveryJournal::Create(const std::string& dir, const std::string& journalName,
                            const std::string& fileName, const FileIdentity& identity,
                            const std::vector<CacheSlot>& slots) {
  Close();
  dir_ = dir;
  path_ = JoinPath(dir, journalName);
  AppendOnlyFile file;
  int rc = CreateWhole(path_, fileName, identity, slots, file);
  if (rc == kOk) rc = SyncDirectory(dir);
  if (rc != kOk) {
    // Only a file that this call created is removed; a journal already under the name makes the
    // exclusive creation fail and stays.
    if (file.IsOpen()) {
      file.Close();
      RemovePath(path_);
    }
    return rc;
  }
  return Adopt(std::move(file));
}

int RecoveryJournal::Replace(const std::string& dir, const std::string& journalName,
                             const std::string& fileName, const FileIdentity& identity,
                             const std::vector<CacheSlot>& slots) {
  std::string path = JoinPath(dir, journalName);
  // The last character gives way to "$", as in "QZDATA.RCV" to "QZDATA.RC$".
  std::string temp = path.substr(0, path.size() - 1) + "$";
  // A temporary file left by an interrupted run would make the exclusive creation fail.
  if (int rc = RemovePath(temp)) return rc;
  AppendOnlyFile file;
  int rc = CreateWhole(temp, fileName, identity, slots, file);
  // The contents were flushed before this rename, so the journal's name never leads to a
  // half-written file. A failure up to here leaves the current journal open and in use.
  if (rc == kOk) rc = RenameFile(temp, path);
  if (rc == kOk) rc = SyncDirectory(dir);
  if (rc != kOk) {
    if (file.IsOpen()) {
      file.Close();
      RemovePath(temp);
    }
    return rc;
  }
  Close();
  dir_ = dir;
  path_ = path;
  return Adopt(std::move(file));
}

int RecoveryJournal::Append(int64_t position, const QuestionRecord& record) {
  if (!file_.IsOpen()) return kFileNotOpen;
  // Success means written, not yet flushed; a failed flush shows up later in FlushFailure.
  if (int rc = file_.Append(FormatRecoveryEntry(position, record))) return rc;
  dirty_ = true;
  wake_.notify_one();
  return kOk;
}

void RecoveryJournal::Close() {
  if (!file_.IsOpen()) return;
  {
    // Set under the mutex, so that the thread cannot miss it between testing its condition and
    // going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (flusher_.joinable()) flusher_.join();
  // The thread leaves its pause on a stop without flushing, so entries still waiting reach the
  // disk here.
  file_.DataSync();
  file_.Close();
}

int RecoveryJournal::Remove() {
  if (!file_.IsOpen()) return kOk;
  Close();
  if (int rc = RemovePath(path_)) return rc;
  // Without this flush the removed name could come back after a power cut.
  return SyncDirectory(dir_);
}

}  // namespace qz

/*
 * Keeps unsaved question changes in an append-only journal on disk, so that they outlive a killed
 * run. The journal starts with a checksummed header naming the question file and its identity,
 * followed by fixed-size entries that each carry their own checksum. Create or Replace writes the
 * starting set and hands the descriptor to Adopt, which starts a flush thread; Append then adds
 * entries until Close or Remove ends that thread. At a later start the journal is read whole and
 * parsed back into changes, and the identity functions compute what its header can be compared
 * with.
 */
#include "editor/recovery_journal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/door_files.h"
#include "common/dos_files.h"

namespace qz {

namespace {

constexpr char kMagic[] = "QZRCV1\r\n";
// Leaves out the terminating zero of the literal, which is not written to the journal.
constexpr size_t kMagicSize = 8;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr uint8_t kRecordEntry = 'R';
constexpr auto kFlushInterval = std::chrono::seconds(2);
constexpr size_t kChunk = 1 << 16;  // a multiple of 8, so chunks chain into one checksum

int LastError() {
  return DosErrorFromErrno(errno);
}

// Lowest byte first on every machine: 0x0102 is stored as 02 01 and six zeros. GetU64 reads the
// same order back.
void PutU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

uint64_t GetU64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

const uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// A write may take only part of the bytes, so the rest is offered again. Zero bytes taken counts
// as an error, as the loop could otherwise run forever.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return kShortWrite;
    bytes.remove_prefix(size_t(n));
  }
  return kOk;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  std::string d = dir.empty() ? "." : dir;
  return d.back() == '/' ? d + name : d + "/" + name;
}

// Opens a new file for the journal: mode 0600 because it holds questions and answers,
// exclusive and without following a link, so nothing planted under the name is written to.
int CreateExclusive(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd < 0 ? LastError() : kOk;
}

std::string JournalBytes(const std::string& fileName, const FileIdentity& identity,
                         const std::vector<CacheSlot>& slots) {
  std::string bytes = FormatRecoveryHeader(fileName, identity);
  for (const CacheSlot& slot : slots) bytes += FormatRecoveryEntry(slot.position, slot.record);
  return bytes;
}

}  // namespace

// Works like FNV-1a, but folds in eight bytes per multiplication, so its values differ from the
// standard ones. For 20 bytes it takes two words and then four single bytes. Any change here makes
// existing journals fail their checks.
uint64_t Checksum64(const void* data, size_t size, uint64_t seed) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t hash = seed;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, 8);
    // Words count as little-endian, so a journal has the same checksums on any machine.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    hash = (hash ^ word) * kFnvPrime;
  }
  for (; i < size; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
  return hash;
}

// Only the last dot counts: UPLOAD.DAT gives UPLOAD plus the extension. Without a dot, rfind
// returns npos and substr keeps the whole name.
std::string RecoveryJournalName(const std::string& dataFileName) {
  size_t dot = dataFileName.rfind('.');
  return dataFileName.substr(0, dot) + kRecoveryExtension;
}

// Covers exactly the first `size` bytes: a longer file is no error, a shorter one gives
// kShortRead. On failure the checksum covers only what was read and must not be compared.
int IdentifyFile(const std::string& dir, const std::string& name, int64_t size,
                 FileIdentity& identity) {
  identity = FileIdentity{size, Checksum64(nullptr, 0)};
  int fd = ::open(ResolvePath(dir, name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::vector<uint8_t> buffer(kChunk);
  int64_t left = size;
  int rc = kOk;
  while (left > 0 && rc == kOk) {
    ssize_t n = ::read(fd, buffer.data(), size_t(std::min<int64_t>(left, int64_t(kChunk))));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = LastError();
    if (n == 0) rc = kShortRead;
    if (n <= 0) break;
    // Reads of a regular file return whole chunks until its end, so every checksum call but
    // the last covers a multiple of 8 bytes.
    identity.checksum = Checksum64(buffer.data(), size_t(n), identity.checksum);
    left -= n;
  }
  ::close(fd);
  return rc;
}

// The size is taken before the reading, so a file that shrinks in between ends in kShortRead.
int IdentifyWholeFile(const std::string& dir, const std::string& name, FileIdentity& identity) {
  struct stat st {};
  if (::stat(ResolvePath(dir, name).c_str(), &st) != 0) return LastError();
  return IdentifyFile(dir, name, int64_t(st.st_size), identity);
}

// The name is cut or zero-padded to its capacity, which keeps the later fields at the fixed
// offsets the parser reads: 8 magic bytes, 1 length byte and 12 name bytes put the size at 21 and
// the checksum at 29.
std::string FormatRecoveryHeader(const std::string& fileName, const FileIdentity& identity) {
  std::string out(kMagic, kMagicSize);
  std::string name = fileName.substr(0, kRecoveryNameCapacity);
  out.push_back(char(name.size()));
  out += name;
  out.append(kRecoveryNameCapacity - name.size(), '\0');
  PutU64(out, uint64_t(identity.size));
  PutU64(out, identity.checksum);
  // The sum is computed before PutU64 appends it, so it covers everything in front of itself.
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
  bytes.clear();
  modified = 0;
  // O_NONBLOCK keeps the open from hanging on a pipe under this name; the regular-file test below
  // then refuses it. A symbolic link fails with ELOOP and is reported as access denied.
  int fd = ::open(JoinPath(dir, name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? kAccessDenied : LastError();
  struct stat st {};
  int rc = ::fstat(fd, &st) == 0 ? kOk : LastError();
  if (rc == kOk && !S_ISREG(st.st_mode)) rc = kAccessDenied;
  modified = int64_t(st.st_mtime);
  char buffer[kChunk];
  while (rc == kOk) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = LastError();
    if (n <= 0) break;
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  return rc;
}

// False means the header is unusable or an entry before the last is damaged; entries parsed up to
// there stay in `changes`, so the result must be checked first. Entries for the same position are
// all kept, in file order.
bool ParseRecoveryJournal(std::string_view bytes, RecoveredChanges& changes) {
  changes = RecoveredChanges{};
  const size_t checked = kRecoveryHeaderSize - 8;
  if (bytes.size() < kRecoveryHeaderSize || bytes.substr(0, kMagicSize) != kMagic) return false;
  const uint8_t* header = Bytes(bytes);
  // Checked before any header field is used, so a damaged length or size is not acted on.
  if (GetU64(header + checked) != Checksum64(header, checked)) return false;
  size_t nameLength = header[kMagicSize];
  if (nameLength == 0 || nameLength > kRecoveryNameCapacity) return false;
  changes.fileName.assign(bytes.data() + kMagicSize + 1, nameLength);
  changes.identity.size = int64_t(GetU64(header + 21));
  changes.identity.checksum = GetU64(header + 29);
  if (changes.identity.size < 0) return false;

  for (size_t at = kRecoveryHeaderSize; at < bytes.size(); at += kRecoveryEntrySize) {
    std::string_view entry = bytes.substr(at, kRecoveryEntrySize);
    const uint8_t* e = Bytes(entry);
    const size_t body = kRecoveryEntrySize - 8;
    bool good = entry.size() == kRecoveryEntrySize && e[0] == kRecordEntry &&
                GetU64(e + body) == Checksum64(e, body);
    // With three entries, a bad third one sets tornTail and the first two are still returned as
    // good. A bad second one has a whole entry after it, which no cut-off write explains, so the
    // journal is rejected.
    if (!good) {
      // Only the last entry may have been cut off by a kill or a power cut.
      changes.tornTail = at + kRecoveryEntrySize >= bytes.size();
      return changes.tornTail;
    }
    CacheSlot slot;
    slot.position = int64_t(GetU64(e + 1));
    UnpackQuestion(e + 9, slot.record);
    changes.entries.push_back(slot);
  }
  return true;
}

RecoveryJournal::~RecoveryJournal() {
  Close();
}

// Takes ownership of `fd`, which Close later closes. The flags are reset before the thread starts,
// as it reads them at once.
int RecoveryJournal::Adopt(int fd) {
  fd_ = fd;
  stopping_ = false;
  dirty_ = false;
  // The flush thread takes no signals: the key loop must be the one that sees them.
  sigset_t all, old;
  sigfillset(&all);
  // A new thread inherits the mask of its creator, so signals are blocked around the start and the
  // caller's mask is put back afterwards.
  pthread_sigmask(SIG_SETMASK, &all, &old);
  flusher_ = std::thread([this] { FlushLoop(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return kOk;
}

void RecoveryJournal::FlushLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait(lock, [this] { return stopping_ || dirty_.load(); });
    // Changes still unsynced at this point are left to the fdatasync in Close.
    if (stopping_) break;
    // Changes made in quick succession reach the disk together.
    wake_.wait_for(lock, kFlushInterval, [this] { return stopping_; });
    // The flag is cleared before the sync, so an append made meanwhile sets it again and gets
    // another round. Clearing it afterwards could lose that mark.
    if (dirty_.exchange(false)) ::fdatasync(fd_);
  }
}

// Fails if the name already exists, leaving that file untouched. After any failure no journal is
// open, and Append returns kFileNotOpen.
int RecoveryJournal::Create(const std::string& dir, const std::string& journalName,
                            const std::string& fileName, const FileIdentity& identity,
                            const std::vector<CacheSlot>& slots) {
  Close();
  dir_ = dir;
  path_ = JoinPath(dir, journalName);
  int fd = -1;
  if (int rc = CreateExclusive(path_, fd)) return rc;
  int rc = WriteAll(fd, JournalBytes(fileName, identity, slots));
  if (rc == kOk && ::fdatasync(fd) != 0) rc = LastError();
  // Syncing the file does not make its name durable; the directory entry needs its own sync.
  if (rc == kOk) rc = SyncDirectory(dir);
  if (rc != kOk) {
    ::close(fd);
    ::unlink(path_.c_str());
    return rc;
  }
  return Adopt(fd);
}

// Builds the new journal beside the old one, which stays open and in use if anything fails before
// the rename.
int RecoveryJournal::Replace(const std::string& dir, const std::string& journalName,
                             const std::string& fileName, const FileIdentity& identity,
                             const std::vector<CacheSlot>& slots) {
  std::string path = JoinPath(dir, journalName);
  // The last character gives way to a dollar sign, so the name keeps its length; a leftover from
  // an earlier attempt is removed first, as the exclusive create would refuse it.
  std::string temp = path.substr(0, path.size() - 1) + "$";
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return LastError();
  int fd = -1;
  if (int rc = CreateExclusive(temp, fd)) return rc;
  int rc = WriteAll(fd, JournalBytes(fileName, identity, slots));
  if (rc == kOk && ::fdatasync(fd) != 0) rc = LastError();
  // The data is synced before the rename, so the journal's name leads to either the old content or
  // the complete new one. The descriptor stays valid, as it follows the file and not the name.
  if (rc == kOk && ::rename(temp.c_str(), path.c_str()) != 0) rc = LastError();
  if (rc == kOk) rc = SyncDirectory(dir);
  if (rc != kOk) {
    ::close(fd);
    ::unlink(temp.c_str());
    return rc;
  }
  Close();
  dir_ = dir;
  path_ = path;
  return Adopt(fd);
}

// Once written, an entry outlives a kill of the process; the background sync is for a power cut.
int RecoveryJournal::Append(int64_t position, const QuestionRecord& record) {
  if (fd_ < 0) return kFileNotOpen;
  if (int rc = WriteAll(fd_, FormatRecoveryEntry(position, record))) return rc;
  dirty_ = true;
  wake_.notify_one();
  return kOk;
}

void RecoveryJournal::Close() {
  if (fd_ < 0) return;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the flush thread cannot miss it between testing its condition and
    // going to sleep.
    stopping_ = true;
  }
  wake_.notify_one();
  // The thread must be gone before the descriptor is closed, or it could sync a closed or reused
  // one.
  if (flusher_.joinable()) flusher_.join();
  ::fdatasync(fd_);
  ::close(fd_);
  fd_ = -1;
}

int RecoveryJournal::Remove() {
  // With no journal open this deletes nothing, not even a file left by an earlier run.
  if (fd_ < 0) return kOk;
  Close();
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return LastError();
  // Makes the deletion durable, so a power cut does not bring the journal back.
  return SyncDirectory(dir_);
}

}  // namespace qz

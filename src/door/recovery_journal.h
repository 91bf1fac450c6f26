// The recovery journal: the changes held in the EditCache, kept on disk while the editor
// runs, so that a dropped connection, a kill or a power cut does not lose an hour of work.
//
// Each question file has its own journal beside it, named after it ("QZDATA.RCV",
// "UPLOAD.RCV"), so that a journal left for one file never stands in the way of editing the
// other. It is created with mode 0600, exclusively and never through a symbolic link, when
// the first change is stored, and removed when the run ends normally (a save or merge that
// completed, or A). Every other end (a signal, a closed terminal, a kill, a failed save)
// leaves it, and the next start offers its changes back.
//
// The file is binary, little-endian: a header, then one entry per browsing pass that stored
// a change, in the order they were stored.
//
//   header (45 bytes)
//     offset size field
//          0    8 magic        "QZRCV1\r\n"
//          8    1 name length  1..12
//          9   12 name         the question file's name on disk, zero-padded
//         21    8 size         bytes of the question file that the changes apply to
//         29    8 checksum     Checksum64 of those bytes
//         37    8 check        Checksum64 of header bytes 0..36
//
//   entry (314 bytes)
//     offset size field
//          0    1 kind         'R'
//          1    8 position     index of the record in the question file (-1: an empty file)
//          9  297 record       the changed record, packed as in the question file
//        306    8 check        Checksum64 of entry bytes 0..305
//
// The question file matches a journal when its first `size` bytes have the checksum: a file
// that only grew since (uploads appended by the game while the editor ran) keeps its record
// positions, so the changes still apply to it.
//
// An entry is appended with one plain write, so a kill loses at most the change being
// stored, and flushed to disk within a couple of seconds by a background flush, so a power
// cut loses at most the last few seconds. A last entry that is short or fails its check was
// cut off by such a kill or power cut and is dropped on reading; a bad entry with more
// entries behind it means the file is damaged, and then none of it is applied.
//
// A category move (C) rewrites the question file during the run; the journal is then
// rewritten whole for the new file, through a temporary file ("QZDATA.RC$") and a rename, so
// that on disk it is always one complete journal. A stop between the two renames leaves the
// old journal beside the new file: it does not match, so it is kept aside and never applied.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "door/edit_cache.h"
#include "platform/dos_files.h"

namespace qz {

inline constexpr size_t kRecoveryHeaderSize = 45;
inline constexpr size_t kRecoveryEntrySize = 314;
inline constexpr size_t kRecoveryNameCapacity = 12;
// How long a written entry may wait for the background flush.
inline constexpr auto kRecoveryFlushInterval = std::chrono::seconds(2);

// Which bytes of a question file a journal's changes apply to.
struct FileIdentity {
  int64_t size = 0;
  uint64_t checksum = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A fast 64-bit checksum (FNV-1a over 8-byte little-endian words, then the remaining bytes);
// `seed` continues an earlier call whose size was a multiple of 8.
uint64_t Checksum64(const void* data, size_t size, uint64_t seed = 0xcbf29ce484222325ULL);

// The journal name for question file `dataFileName`: its base name + ".RCV".
std::string RecoveryJournalName(const std::string& dataFileName);

// Identifies the first `size` bytes of `name` in `dir`; kShortRead when the file is
// shorter.
int IdentifyFile(const std::string& dir, const std::string& name, int64_t size,
                 FileIdentity& identity);
// Identifies the whole file as it is now.
int IdentifyWholeFile(const std::string& dir, const std::string& name, FileIdentity& identity);

std::string FormatRecoveryHeader(const std::string& fileName, const FileIdentity& identity);
std::string FormatRecoveryEntry(int64_t position, const QuestionRecord& record);

// A journal as read back: what it applies to and its changes in the order stored.
struct RecoveredChanges {
  std::string fileName;
  FileIdentity identity;
  std::vector<CacheSlot> entries;
  bool tornTail = false;  // a cut-off last entry was dropped
};

// Reads journal `name`; a name that is not a regular file (a link, a device) is refused
// with kAccessDenied and not followed. `modified` is its modification time.
int ReadRecoveryJournal(const std::string& dir, const std::string& name, std::string& bytes,
                        int64_t& modified);

// False when `bytes` is not a whole journal header or has a damaged entry before its end.
bool ParseRecoveryJournal(std::string_view bytes, RecoveredChanges& changes);

// The journal of one run, open for appending.
class RecoveryJournal {
 public:
  RecoveryJournal() = default;
  ~RecoveryJournal();  // flushes and closes; the file stays
  RecoveryJournal(const RecoveryJournal&) = delete;
  RecoveryJournal& operator=(const RecoveryJournal&) = delete;

  // Creates journal `journalName` in `dir` (it must not exist) for question file
  // `fileName`, holding `slots`.
  int Create(const std::string& dir, const std::string& journalName, const std::string& fileName,
             const FileIdentity& identity, const std::vector<CacheSlot>& slots);
  // Puts a complete new journal for `identity` and `slots` in place of the current one (or
  // of the file `journalName` left by an earlier run), through a temporary file.
  int Replace(const std::string& dir, const std::string& journalName, const std::string& fileName,
              const FileIdentity& identity, const std::vector<CacheSlot>& slots);
  // One stored change: one write.
  int Append(int64_t position, const QuestionRecord& record);
  // Flushes what was written and closes the file, which stays.
  void Close();
  // Closes and removes the journal: its changes are saved or were given up.
  int Remove();
  bool IsOpen() const { return file_.IsOpen(); }
  // Whether the last background flush failed: its errno, or 0 when it reached the disk
  // (or none was made yet). Changes written since the last good flush may not survive a
  // power cut while this is not 0.
  int FlushFailure() const { return flushError_.load(); }
  // After a failure the run goes on without a journal: its changes are still in memory.
  void GiveUp() { givenUp_ = true; }
  bool GivenUp() const { return givenUp_; }

 private:
  int Adopt(AppendOnlyFile file);
  void FlushLoop();

  std::string dir_;
  std::string path_;
  AppendOnlyFile file_;
  bool givenUp_ = false;
  // The background flush: the key loop never waits for the disk.
  std::thread flusher_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> dirty_{false};
  std::atomic<int> flushError_{0};
  bool stopping_ = false;
};

}  // namespace qz

/*
 * Copies a prefix through a temporary file, summing as it goes, and commits it over the target
 * only if reading, writing and checksum all succeed.
 */
#include "door/door_writer.h"
#include "door/question_file.h"
#include "door/recovery_journal.h"
#include "platform/dos_files.h"

namespace qz {

namespace {

// Whole records, and a multiple of 8 as the checksum's pieces must be.
constexpr size_t kPiece = 512 * kQuestionRecordSize * 8;
static_assert(kPiece % 8 == 0);

}  // namespace

int DoorWriter::CopyLeadingBytes(const std::string& from, int64_t size, uint64_t checksum,
                                 const std::string& to, bool& matched) {
  matched = false;
  if (!IsOpen()) return kAccessDenied;
  const std::string& dir = dir_;
  ReplacementFile copy;
  int rc = copy.Create(dir, ResolveName(DirOf(dir), to) + ".$$$");
  uint64_t sum = Checksum64(nullptr, 0);
  int written = kOk;
  if (rc == kOk)
    rc = ReadLeadingBytes(ResolvePath(dir, from), size, kPiece,
                          [&](const uint8_t* piece, size_t length) {
                            sum = Checksum64(piece, length, sum);
                            // The callback cannot stop the read, so the first write error is kept
                            // and later pieces are only summed.
                            if (written == kOk) written = copy.Write(piece, length);
                          });
  if (rc == kOk) rc = written;
  // A checksum mismatch alone returns kOk with matched false; a failed commit returns its error
  // with matched still true.
  matched = rc == kOk && sum == checksum;
  if (matched) rc = copy.CommitAs(to);
  if (rc != kOk || !matched) copy.Discard();
  return rc;
}

}  // namespace qz

// Browsing a question file: which question the editor shows, and where the file stands.
//
// One rule holds between any two commands, and every operation below keeps it:
//
//   The file stands just after the current record, and the current record is the file's
//   record with its pending version laid over it.
//
// So the next record is one plain read away, and a question that was changed earlier is
// always shown (and changed further) in its changed version, never in the file's.
//
// The current record's position is the record's index in the file; before the first
// command, and for as long as an empty file is browsed, it is -1 and the file stands at its
// start. A change to the current record is made in place and kept by Store; changes held in
// the cache reach the file only when the operator saves.
//
// A failed read or seek stops the run with "Runtime error N at <what was being done>".
#pragma once

#include <cstdint>
#include <string>

#include "door/edit_cache.h"
#include "door/edit_session.h"
#include "door/question_file.h"
#include "platform/program_end.h"

namespace qz {

// What was on screen, to come back to after a pass that read other records.
struct ShownRecord {
  int64_t position = -1;
  QuestionRecord record;
};

class Browser {
 public:
  // Browses the file of `session`, which holds the changes and keeps what Store stores.
  explicit Browser(EditSession& session) : session_(session) {}

  // Stands before the first record; the file must be open.
  void Start();

  // Reads the record after the current one and makes it current. False, with nothing
  // changed, when the current record is the file's last; `what` names the read for an error.
  bool Next(const std::string& what = "reading the next question");
  // Reads on from the record after the current one until `matches` accepts one, which then
  // becomes current (true); false, with nothing changed, when the file ends first. `matches`
  // gets each record's 297 bytes in its pending version, straight from the read-ahead where
  // it has none: a pass over the whole file copies no record but the one it stops on.
  template <typename Matches>
  bool NextMatching(Matches matches, const char* what);
  // Makes the record at `position` (0-based, in the file) current.
  void Show(int64_t position);
  // Goes back before the first record, keeping the current record for the screen; the next
  // Next reads record 0.
  void Rewind();

  ShownRecord Shown() const { return {position_, current_}; }
  // Back on `shown`, in the version that was on screen, so that a pending change to it is
  // neither hidden nor later overwritten by the file's version. With no record at all (an
  // empty file) the record shown stays, with any change stored for it since laid over it.
  void ReturnTo(const ShownRecord& shown);

  // Keeps the current record, as changed, as the pending version of its question.
  void Store() { session_.Keep(position_, current_); }

  QuestionRecord& Current() { return current_; }
  const QuestionRecord& Current() const { return current_; }
  int64_t Position() const { return position_; }
  QuestionFile& File() { return session_.File(); }
  const QuestionFile& File() const { return session_.File(); }
  EditCache& Cache() { return session_.Cache(); }
  const EditCache& Cache() const { return session_.Cache(); }

 private:
  // The bytes of the record at `position` as shown: `onDisk`, or the record's pending
  // version packed into `scratch`.
  const uint8_t* PendingOr(int64_t position, const uint8_t* onDisk, uint8_t* scratch) const;
  // After a pass that found nothing: the file stands just after the current record again.
  void StayAfterPass();

  EditSession& session_;
  QuestionRecord current_;
  int64_t position_ = -1;
};

template <typename Matches>
bool Browser::NextMatching(Matches matches, const char* what) {
  uint8_t scratch[kQuestionRecordSize];
  int64_t position = position_ + 1;
  for (;;) {
    const uint8_t* records = nullptr;
    size_t count = 0;
    Must(File().ReadRecords(records, count), what);
    if (count == 0) break;
    for (size_t i = 0; i < count; ++i, ++position) {
      const uint8_t* shown = records + i * kQuestionRecordSize;
      if (!Cache().Empty()) shown = PendingOr(position, shown, scratch);
      if (matches(shown)) {
        Show(position);
        return true;
      }
    }
  }
  StayAfterPass();
  return false;
}

}  // namespace qz

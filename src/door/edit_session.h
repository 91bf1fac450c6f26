// One editor run's work on one question file of an opened door: the file, the changes held
// for it (the EditCache) and their recovery journal, in one object, so that the editor only
// says what the operator did and never touches a door file itself.
//
// Its life, as the editor drives it:
//
//   Open ---> LookForRecovered --(Y)--> TakeBack --+
//                      |                           |
//                      +--(N, or no match)--> SetAside
//                                                  v
//             Keep, MoveCategory (any number) ---> Save or Abandon
//
// Every change is kept twice: in the EditCache, and appended to the recovery journal,
// which a dropped connection, a kill or a power cut leaves for the next start. A journal
// that cannot be written is given up: the run goes on with the changes in memory only, and
// JournalFailure says so once. Nothing is written while the door is not open for writing
// (door_writer.h): a door browsed read-only is only read.
#pragma once

#include <cstdint>
#include <string>

#include "door/door_writer.h"
#include "door/edit_cache.h"
#include "door/question_file.h"
#include "door/recovery_journal.h"
#include "platform/error_value.h"

namespace qz {

// What a journal left by an earlier run holds for the open file.
struct RecoveryOffer {
  enum Kind {
    kNone,        // there is none
    kUnreadable,  // it cannot be read, or is damaged
    kMismatch,    // it belongs to other bytes than the file holds now
    kEmpty,       // it holds no change: it was removed
    kChanges,     // `changes`, stored at `modified` (seconds since the epoch)
  } kind = kNone;
  std::string journal;  // its name on disk
  EditCache changes;
  int64_t modified = 0;
};

class EditSession {
 public:
  explicit EditSession(DoorWriter& door) : door_(door) {}
  EditSession(const EditSession&) = delete;
  EditSession& operator=(const EditSession&) = delete;

  // Opens question file `name` of `dir` for reading and writing or, when this user may
  // only read it, for reading: it can still be browsed, searched and reported on. The DOS
  // error of the open.
  int Open(const std::string& dir, const std::string& name);
  const std::string& FileName() const { return name_; }
  QuestionFile& File() { return file_; }
  const QuestionFile& File() const { return file_; }
  EditCache& Cache() { return cache_; }
  const EditCache& Cache() const { return cache_; }

  // The journal an earlier run left for this file, read and checked against the file's
  // `records` records. One that holds no change is removed at once: nothing is lost.
  RecoveryOffer LookForRecovered(int64_t records);
  // Puts the offered changes in the EditCache, and journals them afresh for the file as it
  // is now.
  void TakeBack(const RecoveryOffer& offer);
  // Moves the journal `offer` names to the first free name "QZDATA.R01" .. "QZDATA.R99",
  // never over a file; false when it could not be moved.
  bool SetAside(const RecoveryOffer& offer, std::string& asideName);

  // A change the operator made to the record at `position`: in the cache and the journal.
  void Keep(int64_t position, const QuestionRecord& record);
  // Gives every question of category `from` the category `to`, in the file (through the
  // door's save, closing and reopening the file) and in the changes held.
  ErrorValue MoveCategory(uint16_t from, uint16_t to, const SaveSteps& steps);
  // The save (S) or merge (M) of the changes held; the journal goes once the files are in
  // place.
  ErrorValue Save(bool mergeFirst, const SaveSteps& steps, SaveResult& result);
  // The changes are given up (A): their journal goes.
  void Abandon();

  // The failure that made the session give up its journal, once: the caller tells its
  // operator. kNone afterwards, and while the journal works.
  ErrorValue TakeJournalFailure();
  // Whether a journal is open for this run's changes.
  bool Journaling() const { return journal_.IsOpen(); }
  // The errno of the last background flush of the journal when it failed, else 0.
  int JournalFlushFailure() const { return journal_.FlushFailure(); }

 private:
  std::string JournalName() const;
  void JournalWholeCache(bool replace);
  void GiveUpJournal(int error);

  DoorWriter& door_;
  std::string dir_;
  std::string name_;
  QuestionFile file_;
  EditCache cache_;
  RecoveryJournal journal_;
  ErrorValue journalFailure_;
};

}  // namespace qz

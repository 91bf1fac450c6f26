// Opening a door directory for writing: the one way in for every program that changes the
// door's files (QZM, and qztool's import, merge, compact and builder commands), so that the
// rules of writing are kept in one place and no caller has to remember them. Before
// anything is read for writing, and in this order:
//
//   1. The door's lock is taken: one writer per door directory (door_lock.h).
//   2. A save that a killed writer left decided is completed, or set aside when it cannot
//      be (save_journal.h).
//   3. The temporary files of a writer killed before its save was decided are removed
//      where question files are; they are part of no file. (Not after a journal was set
//      aside: they may be all that is left of that save.)
//   4. A question file that the caller is about to change and that has a pending recovery
//      journal is refused: the journal holds an editor run's unsaved changes, which only the
//      editor may apply or set aside, after asking its operator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/door_lock.h"
#include "door/save_core.h"

namespace qz {

// What the opening found of a save journal (QZSAVE.JNL) that a killed writer left: completed,
// or set aside when it could not be.
struct JournalProblem {
  bool completed = false;  // a decided save was completed
  std::string stoppedOn;   // when that save stopped, as the journal's time says
  bool setAside = false;
  std::string what;    // what is wrong with it, as a sentence after the journal's name
  std::string keptAs;  // the name it was kept under
};

// What a writer is about to do.
struct WriteIntent {
  std::string program;  // the lock holder's name: "QZM", "qztool merge", ...
  // The question files it will change. A pending recovery journal of one of them refuses
  // the opening. The editor names none: it offers its journals back itself.
  std::vector<std::string> files;
};

struct DoorOpening {
  enum Result {
    kOpen,             // the lock is held; steps 2 to 4 are done
    kHeld,             // another writer holds the lock: `holder`
    kUnwritable,       // the directory cannot be written (or read, as `failedAt` says:
                       // "writing" or "reading"), so nothing could be locked
    kRecoveryPending,  // `file` is a pending recovery journal of a file to change
    kFailed,           // `error` at `failedAt` on `file`
  } result = kFailed;
  LockHolder holder;
  // kFailed: what failed, the lock, the completion of a save or the putting back of uploads.
  // kUnwritable: kAccessDenied, with the errno and "writing" or "reading" as the operation.
  ErrorValue error;
  std::string file;         // kRecoveryPending: the journal, as named on disk
  JournalProblem journal;   // a decided save completed, or one that could not be, set aside
  bool foreignPin = false;  // a "UPLOAD.MRG" that no merge made is there, left alone
};

// The lock and the state of the door directory it guards, for the whole of a write: the
// one object through which a program changes the door's files. Its states:
//
//   closed --Open: kOpen-------------> open ------(destroyed)--> closed
//   closed --Open: kRecoveryPending--> refused ---(destroyed)--> closed  (lock still held)
//   closed --Open: any other result--> closed
//
// Save and ReplaceFile are allowed only while open; otherwise they change nothing and refuse.
class DoorWriter {
 public:
  DoorOpening Open(const std::string& dir, const WriteIntent& intent);
  bool Locked() const { return lock_.Held(); }
  // Gives the door up: the lock goes, and nothing can be written through this writer.
  void Close() {
    lock_.Release();
    refused_ = false;
  }
  // Open for writing: locked, and not refused for a pending recovery journal.
  bool IsOpen() const { return lock_.Held() && !refused_; }

  // A save of the opened directory (save_core.h). On an error every file is as it was, or
  // (`completedLater`) as the next opening will complete it.
  ErrorValue Save(const SaveRequest& request, const SaveSteps& steps, SaveResult& result);
  // Replaces the file `name` of the opened directory with `bytes` through a temporary file:
  // what the builder commands write. kAccessDenied while the door is not open.
  int ReplaceFile(const std::string& name, std::string_view bytes);

 private:
  DoorLock lock_;
  std::string dir_;       // the directory opened
  bool refused_ = false;  // locked, but refused: a file to change has a recovery journal
};

// The temporary files that a writer killed before its save was decided leaves behind. The
// uploads' pin is not among them: it may hold the only copy of uploads (save_journal.h).
inline constexpr const char* kLeftoverTemporaries[] = {kQuestionTemp, kPlayerTemp, kBackupTemp,
                                                       kRegularRecoveryTemp, kUploadRecoveryTemp};

// The one line that says a save a killed writer left decided was completed on opening.
std::string CompletedSaveNote(const JournalProblem& journal);
// The one line that names a "UPLOAD.MRG" that is not a merge's, and so was left alone.
std::string ForeignPinNote(const std::string& dir);

}  // namespace qz

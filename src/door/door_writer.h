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
// one object through which a program changes the door's files. Move-only: the lock changes
// hands whole. Its states:
//
//   CLOSED   No lock. Nothing can be written: every operation below refuses.
//   OPEN     The lock is held and the directory mended (steps 1 to 4 above). Save,
//            ReplaceFile, KeepBackup and CopyLeadingBytes write; an edit session (edit_session.h)
//            on this writer keeps, sets aside and discards recovery journals.
//   REFUSED  The lock is held, so that nothing slips in while the caller tells its operator
//            about a pending recovery journal; nothing can be written.
//
//   CLOSED --Open: kOpen------------> OPEN    --Close, destroyed--> CLOSED
//   CLOSED --Open: kRecoveryPending-> REFUSED --Close, destroyed--> CLOSED
//   CLOSED --Open: any other result-> CLOSED
//
// A save that fails leaves the writer OPEN: every file is as it was, or as the next opening
// will complete it (ErrorValue::completedLater). Errors are returned, never thrown.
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
  // Tells a program refused by the lock which question file the holder now has open (the
  // editor, once its operator chose one); a writer that names files in its intent has said
  // them on opening.
  void SayEditing(const std::string& file) { lock_.SayFiles(dir_, program_, file); }

  // A save of the opened directory (save_core.h). On an error every file is as it was, or
  // (`completedLater`) as the next opening will complete it.
  ErrorValue Save(const SaveRequest& request, const SaveSteps& steps, SaveResult& result);
  // Replaces the file `name` of the opened directory with `bytes` through a temporary file:
  // what the builder commands write. kAccessDenied while the door is not open.
  int ReplaceFile(const std::string& name, std::string_view bytes);
  // Writes `bytes` as the backup `backupName` of the file `likeName`, with its permission
  // bits and owner: what the installer keeps of a configuration file it replaces.
  // kAccessDenied while the door is not open.
  int KeepBackup(const std::string& backupName, std::string_view bytes,
                 const std::string& likeName);
  // Replaces `to` with the first `size` bytes of `from` when their checksum (Checksum64,
  // recovery_journal.h) is `checksum`: `matched` says whether it was, and when not, `to` is
  // left as it was. Read and written in pieces, so that a question file of 65,535 records is
  // never held in memory: what qztool import keeps for undo-import, and what undo-import puts
  // back. kShortRead when `from` is shorter; kAccessDenied while the door is not open.
  int CopyLeadingBytes(const std::string& from, int64_t size, uint64_t checksum,
                       const std::string& to, bool& matched);

 private:
  DoorLock lock_;
  std::string dir_;       // the directory opened
  std::string program_;   // the holder's name in the lock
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

#include "door/door_writer.h"

#include "door/door_files.h"
#include "door/recovery_journal.h"
#include "platform/dos_files.h"
#include "save_journal.h"

namespace qz {

namespace {

DoorOpening Failed(int error, const std::string& failedAt, const std::string& dir,
                   const std::string& file) {
  DoorOpening opening;
  opening.result = DoorOpening::kFailed;
  opening.error = FileFailureOn(error, failedAt, dir, file);
  return opening;
}

// "QZDATA.DAT", "QZDATA.DAT and UPLOAD.DAT".
std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i)
    joined += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return joined;
}

bool HoldsQuestionFiles(const std::string& dir) {
  return FileExists(dir, kRegularFile) || FileExists(dir, kUploadFile);
}

}  // namespace

DoorOpening DoorWriter::Open(const std::string& dir, const WriteIntent& intent) {
  DoorOpening opening;
  dir_ = dir;
  program_ = intent.program;
  refused_ = false;
  int error = kOk;
  switch (lock_.TryTake(dir, intent.program, opening.holder, error)) {
    case LockResult::kTaken:
      if (!intent.files.empty()) lock_.SayFiles(dir, intent.program, JoinedNames(intent.files));
      break;
    case LockResult::kHeld:
      opening.result = DoorOpening::kHeld;
      return opening;
    case LockResult::kError:
      if (error == kAccessDenied) {
        // Nothing can be locked where nothing can be written, or where the directory cannot
        // be opened to lock it: such a door can only be read.
        const std::string where = DirOf(dir);
        std::string failedAt = "writing";
        int why = CheckWriteAccess(where);
        if (why == 0) {
          why = CheckReadAccess(where);
          failedAt = "reading";
        }
        if (why != 0) {
          opening.result = DoorOpening::kUnwritable;
          opening.error.kind = ErrorValue::kFile;
          opening.error.dos = kAccessDenied;
          opening.error.system = why;
          opening.error.operation = failedAt;
          opening.error.file = where;
          return opening;
        }
      }
      return Failed(error, "locking the door directory with", dir, kDoorLockFile);
  }

  if (int rc = CompleteInterruptedSave(dir, opening.journal))
    return Failed(rc, "completing the interrupted save of", dir, kJournalName);
  // After the journal, which may still name the pin: a merge that died undecided on a file
  // system without hard links left the uploads under the pin's name. Beside a journal set
  // aside the pin stays with the temporaries, for the operator to look at.
  if (!opening.journal.setAside)
    if (int rc = PutBackMergedUploads(dir, opening.foreignPin))
      return Failed(rc, "putting back the uploads of an unfinished merge from", dir, kUploadPin);
  // Best effort: a leftover that cannot be removed is overwritten by the next save anyway.
  // Only beside question files: elsewhere (a builder command's output directory) a file of
  // such a name is somebody else's.
  if (!opening.journal.setAside && HoldsQuestionFiles(dir))
    for (const char* name : kLeftoverTemporaries) RemoveFile(dir, name);

  for (const std::string& file : intent.files) {
    std::string journal = RecoveryJournalName(file);
    if (FileExists(dir, journal)) {
      // The lock stays until the writer is given up, so that nothing else slips in while
      // the caller tells its operator; nothing can be written through it meanwhile.
      opening.result = DoorOpening::kRecoveryPending;
      opening.file = ResolveName(dir, journal);
      refused_ = true;
      return opening;
    }
  }
  opening.result = DoorOpening::kOpen;
  return opening;
}

int DoorWriter::ReplaceFile(const std::string& name, std::string_view bytes) {
  if (!IsOpen()) return kAccessDenied;
  return ReplaceFileBytes(dir_, name, bytes);
}

int DoorWriter::KeepBackup(const std::string& backupName, std::string_view bytes,
                           const std::string& likeName) {
  if (!IsOpen()) return kAccessDenied;
  return WriteBackupBytes(dir_, backupName, bytes, likeName);
}

std::string CompletedSaveNote(const JournalProblem& journal) {
  if (journal.stoppedOn.empty()) return "A save that stopped earlier was completed.";
  return "A save that stopped on " + journal.stoppedOn + " was completed.";
}

std::string ForeignPinNote(const std::string& dir) {
  return ResolveName(dir, kUploadPin) + " was not made by a merge, so it was left alone.";
}

}  // namespace qz

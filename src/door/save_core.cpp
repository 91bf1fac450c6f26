#include "door/save_core.h"

#include <cstring>
#include <new>
#include <vector>

#include "door/door_writer.h"
#include "platform/dos_files.h"
#include "platform/little_endian.h"
#include "save_journal.h"

namespace qz {

namespace {

// A failed call as the save's error: the run-time error's "at" text is `where`.
ErrorValue Check(int rc, const std::string& where, const std::string& file) {
  return rc == kOk ? ErrorValue{} : FileFailure(rc, where, file);
}

// As Check, for an operation on the file `name` in `dir`: the "at" text names the file, and
// says so when it is no regular file (a device or a pipe in its place).
ErrorValue CheckFile(int rc, const std::string& where, const std::string& dir,
                     const std::string& name) {
  return rc == kOk ? ErrorValue{} : FileFailureOn(rc, where, dir, name);
}

// The temporary files of one save. Until the save is decided they are removed again when
// it stops, so that a failed save leaves the directory as it found it.
struct SaveTemps {
  ReplacementFile questions;
  ReplacementFile players;
  ReplacementFile backup;
  std::string dir;
  std::string pin;  // "UPLOAD.MRG", which holds the merged uploads for the commit
  // The pin is "UPLOAD.DAT" itself, renamed, where the file system makes no hard links;
  // otherwise it is a hard link of "UPLOAD.DAT".
  bool pinHoldsUploads = false;
  bool decided = false;
  ~SaveTemps() {
    if (decided) return;
    questions.Discard();
    players.Discard();
    backup.Discard();
    // Best effort: what is left is put back when a writer next opens the door directory.
    if (pinHoldsUploads) {
      bool foreign = false;
      PutBackMergedUploads(dir, foreign);
    } else if (!pin.empty()) {
      RemovePath(pin);
    }
  }
};

// A file as the save found it, to tell whether someone wrote it since: a later look that
// differs in any field (file, size, either time to the nanosecond) means it was written.
FileSeen Look(const std::string& dir, const std::string& name) {
  FileSeen seen;
  LookAtFile(ResolvePath(dir, name), seen);
  return seen;
}

// One question file read by the question pass.
struct QuestionSource {
  RecordFile* file;
  const EditCache* cache;  // the pending edits of this file, or nullptr
  bool appended;           // uploads: new to every player
};

bool NameTaken(const std::string& dir, const std::string& name) {
  FileSeen seen;
  return LookAtEntry(ResolvePath(dir, name), seen) == kOk;
}

// A file that ends in a partial record is refused before anything is written.
int CheckWholeRecords(RecordFile& file) {
  int64_t count = 0;
  bool atEnd = true;
  if (int rc = file.Count(count)) return rc;
  if (int rc = file.Seek(count)) return rc;
  if (int rc = file.AtEnd(atEnd)) return rc;
  if (!atEnd) return kShortRead;
  return file.Seek(0);
}

// Everything one save works with.
struct Save {
  Save(const SaveRequest& r, const SaveSteps& st) : request(r), steps(st), target(r.target) {}
  const SaveRequest& request;
  const SaveSteps& steps;
  std::string target;
  bool regular = false;        // the target is "QZDATA.DAT"
  bool movesFlags = false;     // regular, and renumbered: the players' flags move
  bool watchTarget = false;    // the target is "UPLOAD.DAT", which the game appends to
  bool targetMissing = false;  // an append makes the target afresh
  bool editedTarget = false;   // the cache holds changes of the target, not of the uploads
  RecordFile questions{kQuestionRecordSize};
  RecordFile uploads{kQuestionRecordSize};
  RecordFile players{kPlayerRecordSize};
  bool appending = false;  // uploads are merged
  bool withPlayers = false;
  FileSeen uploadsSeen, playersSeen, targetSeen;
  SaveTemps temps;
  FlagMove flags;
  int64_t written = 0;
  int64_t uploadsAdded = 0;  // of `written`, the questions that came from the uploads
  int64_t skipped = 0;       // uploads left out by the request's skipUpload
  // The journal's entries of the files built so far, and where they lie.
  JournalRename questionRename, playerRename;
  std::vector<JournalRename> backupRenames;
};

// Whether the caller asked the save to end, every few thousand records.
bool StopAsked(const Save& save, int64_t done) {
  return done % kRecordsPerStopCheck == 0 && save.steps.checkStop && save.steps.checkStop();
}

// Reads every record of `file` in order; a partial last record is a read error. `each`
// returns the error that ends the pass, if any.
template <typename EachRecord>
ErrorValue ReadAll(const Save& save, RecordFile& file, uint8_t* record, const std::string& where,
                   const std::string& fileName, EachRecord each) {
  int64_t count = 0;
  if (ErrorValue e = Check(file.Count(count), where, fileName)) return e;
  if (ErrorValue e = Check(file.Seek(0), where, fileName)) return e;
  for (int64_t position = 0; position < count; ++position) {
    if (StopAsked(save, position)) return StopRequested();
    if (ErrorValue e = Check(file.Read(record), where, fileName)) return e;
    if (ErrorValue e = each(position)) return e;
  }
  bool atEnd = true;
  if (ErrorValue e = Check(file.AtEnd(atEnd), where, fileName)) return e;
  if (!atEnd) return Check(file.Read(record), where, fileName);
  return {};
}

std::vector<QuestionSource> Sources(Save& save) {
  const EditCache* cache = save.request.cache;
  std::vector<QuestionSource> sources;
  if (!save.targetMissing)
    sources.push_back({&save.questions, save.editedTarget ? cache : nullptr, false});
  if (save.appending) sources.push_back({&save.uploads, save.editedTarget ? nullptr : cache, true});
  return sources;
}

// The questions an append adds; none for any other rewrite.
const std::vector<QuestionRecord>* Appended(const SaveRequest& request) {
  return request.rewrite == SaveRequest::kAppend ? request.appended : nullptr;
}

// How many questions the question pass will write.
ErrorValue CountToWrite(Save& save, const std::vector<QuestionSource>& sources, int64_t& total) {
  total = 0;
  for (const QuestionSource& source : sources) {
    int64_t count = 0;
    if (ErrorValue e =
            Check(source.file->Count(count), "counting the questions to save", save.target))
      return e;
    total += count;
    if (source.cache == nullptr) continue;
    for (const CacheSlot& slot : source.cache->Slots())
      if (slot.position >= 0 && slot.position < count && IsDeleted(slot.record)) --total;
  }
  return {};
}

ErrorValue TooMany(const Save& save, int64_t total) {
  return Refusal(save.target, "it would hold " + std::to_string(total) +
                                  " questions, and question numbers end at " +
                                  std::to_string(kMostQuestions));
}

// Refuses, before anything is written, a save whose questions could not all be numbered.
// A merge that leaves duplicates out is counted after the question pass instead: what it
// skips may bring it under the limit.
ErrorValue CheckNumbering(Save& save, const std::vector<QuestionSource>& sources) {
  if (save.appending && save.request.skipUpload) return {};
  int64_t total = 0;
  if (ErrorValue e = CountToWrite(save, sources, total)) return e;
  if (const std::vector<QuestionRecord>* appended = Appended(save.request))
    total += int64_t(appended->size());
  return total > kMostQuestions ? TooMany(save, total) : ErrorValue{};
}

// Creates the temporary file for a new version of `name` beside the file it replaces: the
// file itself, or the one its symbolic link points to. Sets the journal's entry.
ErrorValue CreateBeside(Save& save, ReplacementFile& temp, const std::string& name,
                        const char* tempName, std::string& targetName, JournalRename& rename) {
  const std::string& dir = save.request.dir;
  std::string targetDir;
  if (ErrorValue e =
          CheckFile(ResolveReplaceTarget(dir, name, targetDir, targetName), "finding", dir, name))
    return e;
  if (ErrorValue e =
          Check(temp.Create(targetDir, tempName), std::string("creating ") + tempName, tempName))
    return e;
  rename = {JournalRename::kReplace, "", ResolveName(dir, name)};
  return {};
}

// Flushes a finished temporary file that takes the place (name, permission bits, owner)
// of `targetName` beside it, and completes its journal entry.
ErrorValue FinishBeside(ReplacementFile& temp, JournalRename& rename,
                        const std::string& targetName) {
  std::string where = "finishing " + temp.TempName();
  if (ErrorValue e = Check(temp.TakeAttributesOf(targetName), where, targetName)) return e;
  if (ErrorValue e = Check(temp.Finish(), where, targetName)) return e;
  rename.from = temp.TempName();
  return {};
}

// A merge while an older backup exists pins the uploads it merges with a hard link, so that
// the commit removes exactly that file and no fresh uploads. The link changes the file's
// change time, so it is made before the file is looked at. Where the file system makes no
// hard links (FAT), "UPLOAD.DAT" itself is renamed to the pin, and the game makes a fresh
// one for uploads that come in meanwhile (save_journal.h tells why either is safe).
ErrorValue PinUploads(Save& save) {
  const std::string& dir = save.request.dir;
  if (!NameTaken(dir, kUploadBackup)) return {};
  const std::string where = "writing the new UPLOAD.BAK";
  // A pin left behind is removed, or its uploads put back when it holds them.
  bool foreign = false;
  if (ErrorValue e = Check(PutBackMergedUploads(dir, foreign), where, kUploadPin)) return e;
  if (foreign)
    return Refusal(save.target, ResolveName(dir, kUploadPin) +
                                    " is in the way: no merge made it; rename or remove it first");
  const std::string pin = ResolvePath(dir, kUploadPin);
  const std::string uploads = ResolvePath(dir, kUploadFile);
  save.temps.pin.clear();
  save.temps.pinHoldsUploads = false;
  int linked = LinkFile(uploads, pin);
  if (linked == kOk) {
    save.temps.pin = pin;
    return {};
  }
  if (linked == kFileNotFound) return {};
  // EPERM comes from a file system without links (FAT), and also from a kernel that refuses
  // to link another user's file (protected hard links): either way the rename below pins
  // the uploads just as safely, and they are only read.
  if (!NoHardLinks(SystemErrorBehind(linked))) return Check(linked, where, kUploadPin);
  FileSeen before = Look(dir, kUploadFile);
  if (!before.present) return {};
  if (ErrorValue e = Check(NoteUploadsToPin(dir, before), where, kUploadPinNote)) return e;
  int renamed = RenameFile(uploads, pin);
  if (renamed == kFileNotFound) return {};
  if (ErrorValue e = Check(renamed, where, kUploadPin)) return e;
  save.temps.pin = pin;
  save.temps.pinHoldsUploads = true;
  return {};
}

// The name under which the uploads of a merge are read.
const char* UploadsName(const Save& save) {
  return save.temps.pinHoldsUploads ? kUploadPin : kUploadFile;
}

// Opens the target of a save that is no merge, noting first what it is when the game may
// append to it.
ErrorValue OpenTarget(Save& save) {
  const std::string& dir = save.request.dir;
  if (save.watchTarget) save.targetSeen = Look(dir, save.target);
  int rc = save.questions.Open(dir, save.target, /*readOnly=*/true);
  if (rc == kOk) {
    save.targetMissing = false;
    return {};
  }
  ErrorValue error = CheckFile(rc, "opening", dir, save.target);
  save.targetMissing = rc == kFileNotFound && save.request.rewrite == SaveRequest::kAppend &&
                       !NameTaken(dir, save.target);
  return save.targetMissing ? ErrorValue{} : error;
}

// Opens "UPLOAD.DAT" for a merge, noting first what it is: a file that changes after this
// look is read again before the commit. `found` is false when there are no uploads.
ErrorValue OpenUploads(Save& save, bool& found) {
  const std::string& dir = save.request.dir;
  found = false;
  // Uploads renamed to the pin stay there: the game's fresh "UPLOAD.DAT" is the next merge's.
  if (!save.temps.pinHoldsUploads)
    if (ErrorValue e = PinUploads(save)) return e;
  save.uploadsSeen = Look(dir, UploadsName(save));
  // Only read: the game's file may be writable by the game alone.
  int rc = save.uploads.Open(dir, UploadsName(save), /*readOnly=*/true);
  if (rc == kOk) {
    found = true;
    return {};
  }
  ErrorValue error = CheckFile(rc, "opening", dir, UploadsName(save));
  // Uploads that are there but cannot be read are no reason to merge nothing and succeed.
  if (save.temps.pinHoldsUploads || rc != kFileNotFound || NameTaken(dir, kUploadFile))
    return error;
  if (!save.temps.pin.empty()) RemovePath(save.temps.pin);
  save.temps.pin.clear();
  return {};
}

// Whether the uploads are still those read, and still those pinned.
bool UploadsAsRead(const Save& save) {
  FileSeen now = Look(save.request.dir, UploadsName(save));
  if (save.uploadsSeen != now) return false;
  if (save.temps.pin.empty() || save.temps.pinHoldsUploads) return true;
  FileSeen pinned;
  return LookAtEntry(save.temps.pin, pinned) == kOk && pinned.IsSameFileAs(now);
}

// The question pass of a category move or an append: every record as stored (but for the
// moved category), then the appended ones, numbered on.
ErrorValue CopyQuestions(Save& save, const std::vector<QuestionSource>& sources) {
  const std::string where = "rewriting the questions";
  const SaveRequest& request = save.request;
  uint8_t record[kQuestionRecordSize];
  for (const QuestionSource& source : sources) {
    ErrorValue e = ReadAll(save, *source.file, record, where, save.target, [&](int64_t) {
      if (request.rewrite == SaveRequest::kMoveCategory) {
        QuestionRecord question;
        UnpackQuestion(record, question);
        if (question.category == request.moveFrom) question.category = request.moveTo;
        PackQuestion(question, record);
      }
      ++save.written;
      return Check(save.temps.questions.Write(record, kQuestionRecordSize), where, save.target);
    });
    if (e) return e;
  }
  const std::vector<QuestionRecord>* appended = Appended(request);
  if (appended == nullptr) return {};
  for (QuestionRecord question : *appended) {
    question.number = uint16_t(++save.written);
    PackQuestion(question, record);
    if (ErrorValue e =
            Check(save.temps.questions.Write(record, kQuestionRecordSize), where, save.target))
      return e;
  }
  return {};
}

// Whether a merge leaves this upload out, as its caller asked; counted.
bool SkippedUpload(Save& save, const uint8_t* record) {
  if (!save.request.skipUpload) return false;
  QuestionRecord question;
  UnpackQuestion(record, question);
  if (!save.request.skipUpload(question)) return false;
  ++save.skipped;
  return true;
}

// The renumbering question pass: writes the surviving questions, renumbered, and notes where
// each question's flags come from.
ErrorValue RenumberQuestions(Save& save, const std::vector<QuestionSource>& sources) {
  const std::string where = "rewriting the questions";
  uint8_t record[kQuestionRecordSize];
  for (const QuestionSource& source : sources) {
    const std::string& fileName = source.appended ? std::string(kUploadFile) : save.target;
    ErrorValue e = ReadAll(save, *source.file, record, where, fileName, [&](int64_t position) {
      const QuestionRecord* pending = source.cache ? source.cache->Find(position) : nullptr;
      if (pending && IsDeleted(*pending)) return ErrorValue{};
      if (source.appended && SkippedUpload(save, record)) return ErrorValue{};
      int64_t oldNumber = GetLittle16(record + kOffsetNumber);
      if (pending) PackQuestion(*pending, record);
      ++save.written;
      if (source.appended) {
        save.flags.RecordNew(save.written);
        ++save.uploadsAdded;
      } else {
        save.flags.Record(oldNumber, save.written);
      }
      // Kept to 16 bits by CheckNumbering, or refused below before anything is committed.
      PutLittle16(record + kOffsetNumber, uint16_t(save.written));
      return Check(save.temps.questions.Write(record, kQuestionRecordSize), where, save.target);
    });
    if (e) return e;
  }
  return save.written > kMostQuestions ? TooMany(save, save.written) : ErrorValue{};
}

// The question pass: the renumbering of a save, or the copy of the other rewrites.
ErrorValue WriteQuestions(Save& save) {
  std::vector<QuestionSource> sources = Sources(save);
  if (save.request.rewrite != SaveRequest::kMoveCategory)
    if (ErrorValue e = CheckNumbering(save, sources)) return e;
  std::string targetName;
  if (ErrorValue e = CreateBeside(save, save.temps.questions, save.target, kQuestionTemp,
                                  targetName, save.questionRename))
    return e;
  save.flags = FlagMove{};
  save.written = 0;
  save.uploadsAdded = 0;
  save.skipped = 0;
  ErrorValue e = save.request.rewrite == SaveRequest::kRenumber ? RenumberQuestions(save, sources)
                                                                : CopyQuestions(save, sources);
  if (e) return e;
  return FinishBeside(save.temps.questions, save.questionRename, targetName);
}

// Opens the player file for a rewrite of "QZDATA.DAT". Where no one has played yet there
// is none, and so no flags to move: `found` is false. A file that is there but cannot be
// read, or ends in a partial record, stops the save before anything is written.
ErrorValue OpenPlayers(Save& save, bool& found) {
  const std::string& dir = save.request.dir;
  found = false;
  save.playersSeen = Look(dir, kPlayerFile);
  int rc = save.players.Open(dir, kPlayerFile);
  if (rc != kOk) {
    ErrorValue error = CheckFile(rc, "opening the player file", dir, kPlayerFile);
    // A link that points nowhere is a broken setup, not a door without players.
    if (rc == kFileNotFound && !NameTaken(dir, kPlayerFile)) return {};
    return error;
  }
  if (ErrorValue e = CheckFile(CheckWholeRecords(save.players), "copying the player flags of", dir,
                               kPlayerFile))
    return e;
  found = true;
  return {};
}

// The player pass: every player record as it was, with its flags moved.
ErrorValue WritePlayers(Save& save) {
  save.temps.players.Discard();
  save.withPlayers = false;
  if (!save.movesFlags) return {};
  if (ErrorValue e = OpenPlayers(save, save.withPlayers)) return e;
  if (!save.withPlayers) return {};
  std::string targetName;
  if (ErrorValue e = CreateBeside(save, save.temps.players, kPlayerFile, kPlayerTemp, targetName,
                                  save.playerRename))
    return e;
  const std::string where = "rewriting the player file";
  uint8_t record[kPlayerRecordSize];
  ErrorValue e = ReadAll(save, save.players, record, where, kPlayerFile, [&](int64_t) {
    save.flags.Apply(record + kPlayerDataSize);
    return Check(save.temps.players.Write(record, kPlayerRecordSize), where, kPlayerFile);
  });
  if (e) return e;
  if (ErrorValue e = FinishBeside(save.temps.players, save.playerRename, targetName)) return e;
  return Check(save.players.Close(), "closing the player file", kPlayerFile);
}

// The uploads' backup after a merge. The first merge only renames "UPLOAD.DAT"; a later one
// writes the old backup followed by the merged file as a new backup, and drops the merged
// file through its pin.
ErrorValue BackUpUploads(Save& save) {
  const std::string& dir = save.request.dir;
  save.backupRenames.clear();
  const std::string uploads = ResolveName(dir, kUploadFile);
  if (save.temps.pin.empty()) {
    save.backupRenames.push_back({JournalRename::kMove, uploads, kUploadBackup});
    return {};
  }
  std::string targetName;
  JournalRename replace;
  if (ErrorValue e =
          CreateBeside(save, save.temps.backup, kUploadBackup, kBackupTemp, targetName, replace))
    return e;
  const std::string where = "writing the new UPLOAD.BAK";
  if (ErrorValue e =
          CheckFile(save.temps.backup.CopyFrom(dir, kUploadBackup), "copying", dir, kUploadBackup))
    return e;
  uint8_t record[kQuestionRecordSize];
  ErrorValue e = ReadAll(save, save.uploads, record, where, kUploadBackup, [&](int64_t) {
    return Check(save.temps.backup.Write(record, kQuestionRecordSize), where, kUploadBackup);
  });
  if (e) return e;
  if (ErrorValue e = FinishBeside(save.temps.backup, replace, targetName)) return e;
  save.backupRenames.push_back(replace);
  const std::string pin = ResolveName(dir, kUploadPin);
  if (save.temps.pinHoldsUploads) {
    save.backupRenames.push_back({JournalRename::kForget, pin, replace.to});
  } else {
    save.backupRenames.push_back({JournalRename::kDrop, uploads, pin});
  }
  return {};
}

// Which of the game's files changed since the save read them: "" when none did.
std::string ChangedSinceRead(const Save& save) {
  const std::string& dir = save.request.dir;
  bool players = save.movesFlags && save.playersSeen != Look(dir, kPlayerFile);
  bool uploads = (save.appending && !UploadsAsRead(save)) ||
                 (save.watchTarget && save.targetSeen != Look(dir, save.target));
  if (players && uploads) return std::string(kPlayerFile) + " and " + kUploadFile;
  if (players) return kPlayerFile;
  if (uploads) return kUploadFile;
  return "";
}

// Reads again what the game changed: fresh uploads are merged too, and so need the
// question pass again (and the player pass, for the flags of their numbers); a changed
// player file needs only the player pass.
ErrorValue ReadAgain(Save& save) {
  if (save.watchTarget) {
    if (!save.targetMissing)
      if (ErrorValue e = Check(save.questions.Close(), "closing the question file", save.target))
        return e;
    if (ErrorValue e = OpenTarget(save)) return e;
    return WriteQuestions(save);
  }
  if (save.appending && !UploadsAsRead(save)) {
    if (ErrorValue e = Check(save.uploads.Close(), "closing UPLOAD.DAT", kUploadFile)) return e;
    bool found = false;
    if (ErrorValue e = OpenUploads(save, found)) return e;
    if (!found) return FileFailure(kFileNotFound, "opening UPLOAD.DAT again", kUploadFile);
    if (ErrorValue e = WriteQuestions(save)) return e;
    if (ErrorValue e = WritePlayers(save)) return e;
    return BackUpUploads(save);
  }
  return WritePlayers(save);
}

// The directories outside the door directory that hold a temporary file: those of linked
// files. The journal's own flush covers the door directory's entries; these must be as
// lasting before the save is decided.
ErrorValue SyncOtherDirectories(const std::string& dir, const std::vector<JournalRename>& renames) {
  for (const JournalRename& r : renames) {
    if (r.kind != JournalRename::kReplace) continue;
    std::string targetDir, targetName;
    if (ErrorValue e =
            CheckFile(ResolveReplaceTarget(dir, r.to, targetDir, targetName), "finding", dir, r.to))
      return e;
    if (targetDir != DirOf(dir))
      if (ErrorValue e = Check(SyncDirectory(targetDir), "flushing " + targetDir, r.to)) return e;
  }
  return {};
}

SaveJournal Journal(const Save& save) {
  SaveJournal journal;
  std::vector<JournalRename>& renames = journal.renames;
  renames.push_back(save.questionRename);
  if (save.withPlayers) renames.push_back(save.playerRename);
  if (save.appending)
    renames.insert(renames.end(), save.backupRenames.begin(), save.backupRenames.end());
  const SaveRequest& request = save.request;
  if (!request.recoveryJournal.empty())
    renames.push_back({JournalRename::kForget, request.recoveryJournal,
                       ResolveName(request.dir, request.cacheFile)});
  // The game's files as last seen: the commit carries what the game writes after this.
  if (save.appending) journal.seen.uploads = save.uploadsSeen;
  if (save.watchTarget) journal.seen.uploads = save.targetSeen;
  if (save.withPlayers) {
    journal.seen.players = save.playersSeen;
    journal.seen.flags = save.flags;
  }
  return journal;
}

// The renames. When they fail after the journal reached the disk, they are tried once more
// at once; failing again, the journal stays for the next writer to complete.
ErrorValue Commit(Save& save) {
  const std::string& dir = save.request.dir;
  SaveJournal journal = Journal(save);
  if (ErrorValue e = SyncOtherDirectories(dir, journal.renames)) return e;
  const std::string where = "putting the new files in place";
  ErrorValue failure = CommitRenames(dir, journal, save.temps.decided);
  if (!failure) return {};
  if (save.temps.decided && !CompleteRenames(dir, journal)) return {};
  failure.operation = where;
  failure.file = save.target;
  failure.completedLater = save.temps.decided;
  return failure;
}

ErrorValue Run(const SaveRequest& request, const SaveSteps& steps, SaveResult& result) {
  Save save(request, steps);
  const std::string& dir = request.dir;
  save.temps.dir = dir;
  save.regular = EqualsIgnoreCase(save.target, kRegularFile);
  save.movesFlags = save.regular && request.rewrite == SaveRequest::kRenumber;
  save.watchTarget = !request.mergeFirst && EqualsIgnoreCase(save.target, kUploadFile);
  save.editedTarget = EqualsIgnoreCase(request.cacheFile, save.target);
  if (request.mergeFirst) {
    if (ErrorValue e = CheckFile(save.questions.Open(dir, kRegularFile, /*readOnly=*/true),
                                 "opening for the merge", dir, kRegularFile))
      return e;
    if (ErrorValue e = OpenUploads(save, save.appending)) return e;
    if (steps.uploadsOpened) steps.uploadsOpened(save.appending);
  }
  if (steps.rewriting) steps.rewriting(save.target);
  if (!request.mergeFirst)
    if (ErrorValue e = OpenTarget(save)) return e;

  if (ErrorValue e = WriteQuestions(save)) return e;
  if (ErrorValue e = WritePlayers(save)) return e;
  if (save.appending)
    if (ErrorValue e = BackUpUploads(save)) return e;
  result = SaveResult{};
  for (;;) {
    if (steps.beforeCommit) steps.beforeCommit();
    std::string changed = ChangedSinceRead(save);
    if (changed.empty()) break;
    if (result.attempts == kSaveAttempts)
      return Refusal(save.target, changed + " kept changing while the save was made");
    ++result.attempts;
    if (ErrorValue e = ReadAgain(save)) return e;
  }
  if (save.appending)
    if (ErrorValue e = Check(save.uploads.Close(), "closing UPLOAD.DAT", kUploadFile)) return e;
  if (!save.targetMissing)
    if (ErrorValue e = Check(save.questions.Close(), "closing the question file", save.target))
      return e;
  if (ErrorValue e = Commit(save)) return e;
  if (save.temps.pinHoldsUploads) ForgetPinNote(dir);  // best effort: the next opening does it
  if (steps.committed) steps.committed();
  result.written = save.written;
  result.uploadsAdded = save.uploadsAdded;
  result.skipped = save.skipped;
  result.merged = save.appending;
  return {};
}

}  // namespace

ErrorValue DoorWriter::Save(const SaveRequest& request, const SaveSteps& steps,
                            SaveResult& result) {
  // Only the directory this writer opened and holds: anything else would write unguarded.
  if (!IsOpen() || DirOf(request.dir) != DirOf(dir_))
    return Refusal(request.target, "the door directory is not open for writing");
  try {
    ErrorValue error = Run(request, steps, result);
    if (error.kind == ErrorValue::kStopped) error.file = request.target;
    return error;
  } catch (const std::bad_alloc&) {
    return FileFailure(kInsufficientMemory, "saving (out of memory)", request.target);
  }
}

}  // namespace qz

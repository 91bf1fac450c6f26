#include "save_journal.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/local_time.h"

namespace qz {

namespace {

constexpr const char* kHeader = "QZM save journal 2";
// A journal of the version before the notes on the game's files: completed as it was.
constexpr const char* kHeaderWithoutNotes = "QZM save journal 1";
// The last line, written last: a journal that ends in it was written whole.
constexpr std::string_view kTrailerLine = "end\n";
constexpr std::string_view kTrailer = kTrailerLine.substr(0, kTrailerLine.size() - 1);
// DOS "invalid data": a journal the editor did not write.
constexpr int kInvalidJournal = 13;

// The only renames a save makes; anything else in a journal is refused, so that a planted
// journal cannot rename arbitrary files.
struct AllowedRename {
  JournalRename::Kind kind;
  const char* from;
  const char* to;
};
constexpr AllowedRename kAllowed[] = {
    {JournalRename::kReplace, kQuestionTemp, kRegularFile},
    {JournalRename::kReplace, kQuestionTemp, kUploadFile},
    {JournalRename::kReplace, kPlayerTemp, kPlayerFile},
    {JournalRename::kMove, kUploadFile, kUploadBackup},
    {JournalRename::kReplace, kBackupTemp, kUploadBackup},
    {JournalRename::kDrop, kUploadFile, kUploadPin},
    {JournalRename::kForget, kUploadPin, kUploadBackup},
    {JournalRename::kForget, kUploadPin, kUploadFile},
    {JournalRename::kForget, kRegularRecoveryJournal, kRegularFile},
    {JournalRename::kForget, kUploadRecoveryJournal, kUploadFile},
};

const char* KindWord(JournalRename::Kind kind) {
  switch (kind) {
    case JournalRename::kReplace:
      return "replace";
    case JournalRename::kMove:
      return "move";
    case JournalRename::kDrop:
      return "drop";
    case JournalRename::kForget:
      return "forget";
  }
  return "";
}

bool IsAllowed(const JournalRename& r) {
  for (const AllowedRename& a : kAllowed) {
    if (a.kind == r.kind && EqualsIgnoreCase(a.from, r.from) && EqualsIgnoreCase(a.to, r.to))
      return true;
  }
  return false;
}

// Whether anything, a symbolic link included, has the name `path`.
int Present(const std::string& path, bool& present) {
  FileSeen seen;
  int rc = LookAtEntry(path, seen);
  present = rc == kOk;
  return rc == kFileNotFound ? kOk : rc;
}

// The size the save read the uploads at; -1 when it noted none. Sizes, not identities, are
// compared: the merged file is found by the journal's names, and a file system that gives
// files new numbers when mounted again (FAT) must not make old uploads look new.
int64_t NotedUploadsSize(const GameFilesSeen& seen) {
  if (!seen.uploads) return -1;
  return seen.uploads->present ? seen.uploads->size : 0;
}

// Appends to "UPLOAD.DAT" what the merged file at `path` holds past the size the save read
// it at: uploads that the game wrote into it since.
int CarryFreshUploads(const std::string& dir, const GameFilesSeen& seen, const std::string& path) {
  HeldFile merged;
  int rc = merged.Open(path);
  if (rc == kFileNotFound) return kOk;
  if (rc != kOk) return rc;
  FileSeen now;
  if (int rc = merged.Look(now)) return rc;
  const int64_t noted = NotedUploadsSize(seen);
  if (noted < 0 || now.size <= noted) return kOk;
  std::string fresh;
  if (int rc = merged.ReadFrom(noted, fresh)) return rc;
  // A fresh "UPLOAD.DAT" is made as the game made the merged one, so that it can go on
  // writing it.
  return AppendToFile(ResolvePath(dir, kUploadFile), fresh, path);
}

// Removes `file` if it is still the file that the hard link `pin` holds, then the pin; what
// the game appended to the pinned file since the merge read it stays in "UPLOAD.DAT".
int DropPinned(const std::string& dir, const GameFilesSeen& seen, const std::string& file,
               const std::string& pin) {
  FileSeen pinned;
  if (int rc = LookAtEntry(pin, pinned)) return rc == kFileNotFound ? kOk : rc;
  FileSeen now;
  if (LookAtEntry(file, now) == kOk && now.IsSameFileAs(pinned)) {
    if (int rc = RemovePath(file)) return rc;
  }
  if (int rc = CarryFreshUploads(dir, seen, pin)) return rc;
  return RemovePath(pin);
}

// After the merged uploads were renamed to the backup: what the game appended to them since
// the merge read them goes back to "UPLOAD.DAT", and the backup is cut to what was merged.
int KeepFreshUploadsOutOfBackup(const std::string& dir, const GameFilesSeen& seen,
                                const std::string& backup) {
  FileSeen now;
  const int64_t noted = NotedUploadsSize(seen);
  if (LookAtFile(backup, now) != kOk || noted < 0 || now.size <= noted) return kOk;
  if (int rc = CarryFreshUploads(dir, seen, backup)) return rc;
  return CutFile(backup, noted);
}

// A file the game writes, held open through the rename that replaces it.
struct GameFileHeld {
  HeldFile old;
  std::string bytes;    // players: what the new file was built from
  int64_t carried = 0;  // uploads: how much of the old file the new one holds
};

// Reads the whole player file through `held`, the same at the start and at the end.
int ReadSteady(const HeldFile& held, std::string& bytes, FileSeen& seen) {
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    FileSeen before;
    bytes.clear();
    if (int rc = held.Look(before)) return rc;
    if (int rc = held.ReadFrom(0, bytes)) return rc;
    if (int rc = held.Look(seen)) return rc;
    if (before == seen) return kOk;
  }
  return kShortRead;
}

// Makes the player file's temporary file afresh from `players`, with the flags moved.
int RebuildPlayerTemp(const std::string& targetDir, const std::string& targetName,
                      const FlagMove& flags, std::string players) {
  flags.ApplyToPlayers(players);
  ReplacementFile temp;
  int rc = temp.Create(targetDir, kPlayerTemp);
  if (rc == kOk) rc = temp.Write(players.data(), players.size());
  if (rc == kOk) rc = temp.TakeAttributesOf(targetName);
  if (rc == kOk) rc = temp.Finish();
  if (rc != kOk) temp.Discard();
  return rc;
}

// Before "replace Player.TMP QZUSER.DAT": a player file that the game changed since the save
// read it is read again, and the temporary file made from what it holds now.
int PreparePlayerReplace(const GameFilesSeen& seen, const std::string& targetDir,
                         const std::string& targetName, GameFileHeld& held) {
  if (!seen.players || !seen.flags) return kOk;
  int rc = held.old.Open(JoinPath(targetDir, targetName));
  if (rc == kFileNotFound) return kOk;
  if (rc != kOk) return rc;
  FileSeen now;
  if (int rc = ReadSteady(held.old, held.bytes, now)) return rc;
  if (now == *seen.players) return kOk;
  return RebuildPlayerTemp(targetDir, targetName, *seen.flags, held.bytes);
}

// After it: the records that the game rewrote (or added) in the old file during the rename
// are written into the new one, their flags moved.
int CarryRewrittenPlayers(const GameFilesSeen& seen, const std::string& path,
                          const GameFileHeld& held) {
  if (!held.old.IsOpen()) return kOk;
  std::string after;
  if (int rc = held.old.ReadFrom(0, after)) return rc;
  for (size_t at = 0; at + kPlayerRecordSize <= after.size(); at += kPlayerRecordSize) {
    std::string record = after.substr(at, kPlayerRecordSize);
    if (at + kPlayerRecordSize <= held.bytes.size() &&
        held.bytes.compare(at, kPlayerRecordSize, record) == 0)
      continue;
    seen.flags->ApplyToPlayers(record);
    if (int rc = WriteAtOffset(path, int64_t(at), record)) return rc;
  }
  return kOk;
}

// Before "replace data.tmp UPLOAD.DAT": what the game appended since the save's note (all of
// the file, when it is another one) is appended to the temporary file.
int PrepareUploadReplace(const GameFilesSeen& seen, const std::string& from, const std::string& to,
                         GameFileHeld& held) {
  if (!seen.uploads) return kOk;
  int rc = held.old.Open(to);
  if (rc == kFileNotFound) return kOk;
  if (rc != kOk) return rc;
  FileSeen now;
  if (int rc = held.old.Look(now)) return rc;
  const int64_t start = NotedUploadsSize(seen);
  std::string fresh;
  if (start < now.size)
    if (int rc = held.old.ReadFrom(start, fresh)) return rc;
  held.carried = start + int64_t(fresh.size());
  if (fresh.empty()) return kOk;
  return AppendToFile(from, fresh);
}

// After it: what reached the old file during the rename follows into the new one.
int CarryLateUploads(const std::string& to, const GameFileHeld& held) {
  if (!held.old.IsOpen()) return kOk;
  std::string late;
  if (int rc = held.old.ReadFrom(held.carried, late)) return rc;
  return late.empty() ? kOk : AppendToFile(to, late);
}

// One replace of a temporary file over its target, carrying the game's writes.
int ApplyReplace(const std::string& dir, const GameFilesSeen& seen, const JournalRename& r,
                 std::string& changedDir) {
  // Through a symbolic link the temporary file lies beside the file it replaces.
  std::string targetName;
  if (int rc = ResolveReplaceTarget(dir, r.to, changedDir, targetName)) return rc;
  const std::string from = JoinPath(changedDir, r.from);
  const std::string to = JoinPath(changedDir, targetName);
  bool fromPresent = false;
  if (int rc = Present(from, fromPresent)) return rc;
  if (!fromPresent) return kOk;  // done already
  const bool players = EqualsIgnoreCase(r.to, kPlayerFile);
  const bool uploads = EqualsIgnoreCase(r.to, kUploadFile);
  GameFileHeld held;
  if (players)
    if (int rc = PreparePlayerReplace(seen, changedDir, targetName, held)) return rc;
  if (uploads)
    if (int rc = PrepareUploadReplace(seen, from, to, held)) return rc;
  if (int rc = RenameFile(from, to)) return rc;
  if (players) return CarryRewrittenPlayers(seen, to, held);
  if (uploads) return CarryLateUploads(to, held);
  return kOk;
}

// One rename, skipped when an earlier run already made it. `changedDir` is the directory
// whose entries it changed.
int ApplyRename(const std::string& dir, const GameFilesSeen& seen, const JournalRename& r,
                std::string& changedDir) {
  changedDir = dir;
  switch (r.kind) {
    case JournalRename::kDrop:
      return DropPinned(dir, seen, JoinPath(dir, r.from), JoinPath(dir, r.to));
    case JournalRename::kForget:
      // The uploads a merge without hard links read, under the pin's name.
      if (EqualsIgnoreCase(r.from, kUploadPin) && EqualsIgnoreCase(r.to, kUploadBackup))
        if (int rc = CarryFreshUploads(dir, seen, JoinPath(dir, r.from))) return rc;
      return RemovePath(JoinPath(dir, r.from));
    case JournalRename::kReplace:
      return ApplyReplace(dir, seen, r, changedDir);
    case JournalRename::kMove:
      break;
  }
  const std::string to = JoinPath(dir, r.to);
  bool done = false;
  if (int rc = Present(to, done)) return rc;
  if (!done)
    if (int rc = RenameFile(JoinPath(dir, r.from), to)) return rc;
  return KeepFreshUploadsOutOfBackup(dir, seen, to);
}

int ApplyAndForget(const std::string& dir, const SaveJournal& journal) {
  std::vector<std::string> changedDirs;
  for (const JournalRename& r : journal.renames) {
    std::string changedDir;
    if (int rc = ApplyRename(dir, journal.seen, r, changedDir)) return rc;
    if (changedDir != dir) changedDirs.push_back(changedDir);
  }
  for (const std::string& other : changedDirs) {
    if (int rc = SyncDirectory(other)) return rc;
  }
  if (int rc = SyncDirectory(dir)) return rc;
  // The removal needs no flush of its own: a journal that comes back after a crash names
  // renames that are all made, and completing it again changes nothing.
  return RemovePath(ResolvePath(dir, kJournalName));
}

}  // namespace

namespace {

// A note on a game's file: "seen NAME absent" or its identity, size and times.
std::string FormatSeen(const char* name, const FileSeen& seen) {
  std::string line = std::string("seen ") + name;
  if (!seen.present) return line + " absent\n";
  line += " " + std::to_string(seen.device) + " " + std::to_string(seen.inode);
  for (int64_t value : {seen.size, seen.modified.seconds, seen.modified.nanoseconds,
                        seen.changed.seconds, seen.changed.nanoseconds})
    line += " " + std::to_string(value);
  return line + "\n";
}

bool ParseSeen(std::istringstream& words, FileSeen& seen) {
  seen = FileSeen{};
  std::string first;
  if (!(words >> first)) return false;
  if (first == "absent") return true;
  auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), seen.device);
  if (error != std::errc() || end != first.data() + first.size()) return false;
  if (!(words >> seen.inode >> seen.size >> seen.modified.seconds >> seen.modified.nanoseconds >>
        seen.changed.seconds >> seen.changed.nanoseconds))
    return false;
  seen.present = seen.regular = true;
  return seen.size >= 0;
}

// Reads one line of notes into `seen`; false when it is no such line.
bool ParseNote(const std::string& kind, std::istringstream& words, const std::string& line,
               GameFilesSeen& seen) {
  if (kind == "flags") {
    FlagMove flags;
    if (line.size() <= 6 || !FlagMove::Parse(std::string_view(line).substr(6), flags)) return false;
    seen.flags = flags;
    return true;
  }
  std::string name;
  FileSeen file;
  if (!(words >> name) || !ParseSeen(words, file)) return false;
  std::string extra;
  if (words >> extra) return false;
  if (EqualsIgnoreCase(name, kUploadFile) && !seen.uploads) {
    seen.uploads = file;
  } else if (EqualsIgnoreCase(name, kPlayerFile) && !seen.players) {
    seen.players = file;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string FormatJournal(const SaveJournal& journal) {
  std::string text = std::string(kHeader) + "\n";
  for (const JournalRename& r : journal.renames)
    text += std::string(KindWord(r.kind)) + " " + r.from + " " + r.to + "\n";
  if (journal.seen.uploads) text += FormatSeen(kUploadFile, *journal.seen.uploads);
  if (journal.seen.players) text += FormatSeen(kPlayerFile, *journal.seen.players);
  if (journal.seen.flags) text += "flags " + journal.seen.flags->Format() + "\n";
  text += kTrailerLine;
  return text;
}

std::string FormatJournal(const std::vector<JournalRename>& renames) {
  return FormatJournal(SaveJournal{renames, {}});
}

bool ParseJournal(const std::string& text, SaveJournal& journal, std::string* why) {
  journal = SaveJournal{};
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  const char* garbage = "is not a save journal of this editor";
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || (line != kHeader && line != kHeaderWithoutNotes))
    return refuse(garbage);
  const bool withNotes = line == kHeader;
  while (std::getline(in, line)) {
    if (line == kTrailer) return std::getline(in, line) ? refuse(garbage) : true;
    std::istringstream words(line);
    std::string kind, extra;
    if (!(words >> kind)) return refuse(garbage);
    if (withNotes && (kind == "seen" || kind == "flags")) {
      if (!ParseNote(kind, words, line, journal.seen)) return refuse(garbage);
      continue;
    }
    JournalRename r;
    if (!(words >> r.from >> r.to) || (words >> extra)) return refuse(garbage);
    if (kind == "replace") {
      r.kind = JournalRename::kReplace;
    } else if (kind == "move") {
      r.kind = JournalRename::kMove;
    } else if (kind == "drop") {
      r.kind = JournalRename::kDrop;
    } else if (kind == "forget") {
      r.kind = JournalRename::kForget;
    } else {
      return refuse(garbage);
    }
    if (!IsAllowed(r)) return refuse("names files that a save never renames");
    journal.renames.push_back(r);
  }
  return refuse(garbage);  // no trailer: not a whole journal
}

// Writes the journal under its own name, exclusively (a stale one was completed at start-up,
// and a planted link is not followed), and flushes it and its directory entry.
int WriteJournal(const std::string& dir, const SaveJournal& journal) {
  ReplacementFile file;
  std::string text = FormatJournal(journal);
  int rc = file.Create(dir, kJournalName);
  if (rc == kOk) rc = file.Write(text.data(), text.size());
  if (rc == kOk) rc = file.Finish();
  if (rc == kOk) rc = SyncDirectory(dir);
  return rc;
}

ErrorValue CommitRenames(const std::string& dir, const SaveJournal& journal, bool& decided) {
  decided = false;
  int rc = WriteJournal(dir, journal);
  if (rc != kOk) {
    ErrorValue error = FileFailure(rc, "", kJournalName);  // before the clean-up's own calls
    // Not decided: remove what there is of the journal, so that the files it would name
    // can be removed as well.
    RemovePath(ResolvePath(dir, kJournalName));
    bool present = false;
    decided = Present(ResolvePath(dir, kJournalName), present) != kOk || present;
    return error;
  }
  decided = true;
  return CompleteRenames(dir, journal);
}

ErrorValue CompleteRenames(const std::string& dir, const SaveJournal& journal) {
  // ApplyAndForget returns at once from the call that failed: its errno is still the last.
  int rc = ApplyAndForget(dir, journal);
  return rc == kOk ? ErrorValue{} : FileFailure(rc, "");
}

namespace {

// When the journal was written, for the line that says a stopped save was completed.
std::string JournalTime(const std::string& dir) {
  FileSeen seen;
  if (LookAtFile(ResolvePath(dir, kJournalName), seen) != kOk) return "";
  return LocalTimeText(seen.modified.seconds, TimeDetail::kSeconds);
}

int GiveUp(const std::string& dir, const std::string& what, int failed, JournalProblem& problem) {
  if (int rc = SetAside(dir, kJournalName, problem.keptAs)) return failed != kOk ? failed : rc;
  problem.setAside = true;
  problem.what = what;
  return kOk;
}

}  // namespace

int CompleteInterruptedSave(const std::string& dir, JournalProblem& problem) {
  problem = JournalProblem{};
  std::string text;
  int rc = ReadFileBytes(dir, kJournalName, text);
  if (rc == kFileNotFound) return kOk;
  if (rc != kOk) return rc;
  // A journal without its last line was cut short by a crash while it was written: the
  // save was not decided, the old files stand, and the journal only has to go.
  if (text.size() <= kTrailerLine.size() || !text.ends_with(kTrailerLine)) {
    if (int rc = RemovePath(ResolvePath(dir, kJournalName))) return rc;
    return SyncDirectory(dir);
  }
  SaveJournal journal;
  std::string why;
  if (!ParseJournal(text, journal, &why)) return GiveUp(dir, why, kInvalidJournal, problem);
  std::string stoppedOn = JournalTime(dir);
  rc = ApplyAndForget(dir, journal);
  if (rc == kOk) {
    problem.completed = true;
    problem.stoppedOn = stoppedOn;
    return kOk;
  }
  return GiveUp(dir, "could not be completed (error " + std::to_string(rc) + ")", rc, problem);
}

namespace {

// Looks at the pin and at "UPLOAD.DAT" for PutBackMergedUploads.
struct PinAndUploads {
  std::string pin, uploads;
  FileSeen pinned, now;
  int looked = kOk;  // the look at "UPLOAD.DAT"
};

// Writes the pinned uploads followed by those that came since into "data.tmp", and commits
// it as "UPLOAD.DAT" together with the removal of the pin. The game may append while the
// copy is made: a file that changed is copied again, a few times at most.
int PutInFront(const std::string& dir, const PinAndUploads& files) {
  constexpr int kAttempts = 5;
  const std::string pinName = ResolveName(dir, kUploadPin);
  const std::string uploadsName = ResolveName(dir, kUploadFile);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    ReplacementFile temp;
    FileSeen before, after;
    int rc = temp.Create(dir, kQuestionTemp);
    if (rc == kOk) rc = temp.CopyFrom(dir, pinName);
    if (rc == kOk) rc = LookAtFile(files.uploads, before);
    if (rc == kOk) rc = temp.CopyFrom(dir, uploadsName);
    if (rc == kOk) rc = temp.TakeAttributesOf(uploadsName);
    if (rc == kOk) rc = temp.Finish();
    if (rc == kOk) rc = LookAtFile(files.uploads, after);
    if (rc == kOk && before != after) continue;  // the temporary file is made afresh
    if (rc != kOk) {
      temp.Discard();
      return rc;
    }
    bool decided = false;
    SaveJournal journal{{{JournalRename::kReplace, temp.TempName(), uploadsName},
                         {JournalRename::kForget, pinName, uploadsName}},
                        {}};
    journal.seen.uploads = before;
    rc = CommitRenames(dir, journal, decided).dos;
    if (rc != kOk && !decided) temp.Discard();
    return rc;
  }
  RemovePath(JoinPath(dir, kQuestionTemp));
  return kShortWrite;
}

}  // namespace

namespace {

constexpr std::string_view kPinNoteStart = "QZM merge pin ";

std::string PinNoteText(const FileSeen& uploads) {
  return std::string(kPinNoteStart) + std::to_string(uploads.device) + " " +
         std::to_string(uploads.inode) + "\n";
}

// Whether the note says that a merge renamed `pinned` to the pin.
bool NotedByAMerge(const std::string& dir, const FileSeen& pinned) {
  std::string text;
  if (ReadFileBytes(dir, kUploadPinNote, text) != kOk) return false;
  return text == PinNoteText(pinned);
}

}  // namespace

int NoteUploadsToPin(const std::string& dir, const FileSeen& uploads) {
  ReplacementFile note;
  std::string text = PinNoteText(uploads);
  int rc = note.Create(dir, kUploadPinNote);
  if (rc == kOk) rc = note.Write(text.data(), text.size());
  if (rc == kOk) rc = note.Finish();
  if (rc == kOk) rc = SyncDirectory(dir);
  if (rc != kOk) note.Discard();
  return rc;
}

int ForgetPinNote(const std::string& dir) {
  FileSeen pin;
  if (LookAtEntry(ResolvePath(dir, kUploadPin), pin) == kOk) return kOk;
  // Only a merge's own note: a file of that name elsewhere is somebody else's.
  std::string text;
  if (ReadFileBytes(dir, kUploadPinNote, text) != kOk || !text.starts_with(kPinNoteStart))
    return kOk;
  return RemovePath(ResolvePath(dir, kUploadPinNote));
}

int PutBackMergedUploads(const std::string& dir, bool& foreignPin) {
  foreignPin = false;
  PinAndUploads files;
  files.pin = ResolvePath(dir, kUploadPin);
  files.uploads = ResolvePath(dir, kUploadFile);
  int rc = LookAtEntry(files.pin, files.pinned);
  if (rc == kFileNotFound) return ForgetPinNote(dir);
  if (rc != kOk) return rc;
  files.looked = LookAtEntry(files.uploads, files.now);
  // A hard link of "UPLOAD.DAT" holds nothing to put back.
  if (files.pinned.regular && files.looked == kOk && files.now.IsSameFileAs(files.pinned))
    return RemovePath(files.pin);
  // A file that no merge renamed there is somebody else's: never put into the uploads.
  if (!files.pinned.regular || !NotedByAMerge(dir, files.pinned)) {
    foreignPin = true;
    return kOk;
  }
  if (files.looked == kFileNotFound) {
    if (int moved = RenameFile(files.pin, files.uploads)) return moved;
    if (int rc = SyncDirectory(dir)) return rc;
    return ForgetPinNote(dir);
  }
  if (files.looked != kOk) return files.looked;
  if (int rc = PutInFront(dir, files)) return rc;
  return ForgetPinNote(dir);
}

}  // namespace qz

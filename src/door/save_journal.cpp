#include "door/save_journal.h"

#include <cstdio>
#include <sstream>
#include <string_view>

#include "common/dos_files.h"

namespace qz {

namespace {

constexpr const char* kHeader = "QZM save journal 1";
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
    {JournalRename::kReplace, kPlayerTemp, kPlayerFileUpper},
    {JournalRename::kMove, kUploadFile, kUploadBackup},
    {JournalRename::kReplace, kBackupTemp, kUploadBackup},
    {JournalRename::kDrop, kUploadFile, kUploadPin},
    {JournalRename::kForget, kUploadPin, kUploadBackup},
    {JournalRename::kForget, kUploadPin, kUploadFile},
    {JournalRename::kForget, kRegularRecoveryJournal, kRegularFile},
    {JournalRename::kForget, kUploadRecoveryJournal, kUploadFile},
};
// Names a journal that cannot be completed is kept under: QZSAVE.001, QZSAVE.002, ...
constexpr int kMaxSetAside = 999;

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

// Removes `file` if it is still the file that the hard link `pin` holds, then the pin.
int DropPinned(const std::string& file, const std::string& pin) {
  FileSeen pinned;
  if (int rc = LookAtEntry(pin, pinned)) return rc == kFileNotFound ? kOk : rc;
  FileSeen now;
  if (LookAtEntry(file, now) == kOk && now.IsSameFileAs(pinned)) {
    if (int rc = RemovePath(file)) return rc;
  }
  return RemovePath(pin);
}

// One rename, skipped when an earlier run already made it. `changedDir` is the directory
// whose entries it changed.
int ApplyRename(const std::string& dir, const JournalRename& r, std::string& changedDir) {
  changedDir = dir;
  if (r.kind == JournalRename::kDrop) return DropPinned(JoinPath(dir, r.from), JoinPath(dir, r.to));
  if (r.kind == JournalRename::kForget) return RemovePath(JoinPath(dir, r.from));
  std::string from = JoinPath(dir, r.from);
  std::string to = JoinPath(dir, r.to);
  bool done = false;
  if (r.kind == JournalRename::kReplace) {
    // Through a symbolic link the temporary file lies beside the file it replaces.
    std::string targetName;
    if (int rc = ResolveReplaceTarget(dir, r.to, changedDir, targetName)) return rc;
    from = JoinPath(changedDir, r.from);
    to = JoinPath(changedDir, targetName);
    bool fromPresent = false;
    if (int rc = Present(from, fromPresent)) return rc;
    done = !fromPresent;
  } else {
    if (int rc = Present(to, done)) return rc;
  }
  if (done) return kOk;
  return RenameFile(from, to);
}

int ApplyAndForget(const std::string& dir, const std::vector<JournalRename>& renames) {
  std::vector<std::string> changedDirs;
  for (const JournalRename& r : renames) {
    std::string changedDir;
    if (int rc = ApplyRename(dir, r, changedDir)) return rc;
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

std::string FormatJournal(const std::vector<JournalRename>& renames) {
  std::string text = std::string(kHeader) + "\n";
  for (const JournalRename& r : renames)
    text += std::string(KindWord(r.kind)) + " " + r.from + " " + r.to + "\n";
  text += kTrailerLine;
  return text;
}

bool ParseJournal(const std::string& text, std::vector<JournalRename>& renames, std::string* why) {
  renames.clear();
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  const char* garbage = "is not a save journal of this editor";
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return refuse(garbage);
  while (std::getline(in, line)) {
    if (line == kTrailer) return std::getline(in, line) ? refuse(garbage) : true;
    std::istringstream words(line);
    std::string kind, extra;
    JournalRename r;
    if (!(words >> kind >> r.from >> r.to) || (words >> extra)) return refuse(garbage);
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
    renames.push_back(r);
  }
  return refuse(garbage);  // no trailer: not a whole journal
}

// Writes the journal under its own name, exclusively (a stale one was completed at start-up,
// and a planted link is not followed), and flushes it and its directory entry.
int WriteJournal(const std::string& dir, const std::vector<JournalRename>& renames) {
  ReplacementFile journal;
  std::string text = FormatJournal(renames);
  int rc = journal.Create(dir, kJournalName);
  if (rc == kOk) rc = journal.Write(text.data(), text.size());
  if (rc == kOk) rc = journal.Finish();
  if (rc == kOk) rc = SyncDirectory(dir);
  return rc;
}

int CommitRenames(const std::string& dir, const std::vector<JournalRename>& renames,
                  bool& decided) {
  decided = false;
  int rc = WriteJournal(dir, renames);
  if (rc != kOk) {
    // Not decided: remove what there is of the journal, so that the files it would name
    // can be removed as well.
    RemovePath(ResolvePath(dir, kJournalName));
    bool present = false;
    decided = Present(ResolvePath(dir, kJournalName), present) != kOk || present;
    return rc;
  }
  decided = true;
  return ApplyAndForget(dir, renames);
}

int CompleteRenames(const std::string& dir, const std::vector<JournalRename>& renames) {
  return ApplyAndForget(dir, renames);
}

namespace {

// Moves the journal to the first free name of QZSAVE.001 to QZSAVE.999.
int SetAside(const std::string& dir, std::string& keptAs) {
  auto candidate = [](int n) {
    char name[24];  // room for any int, though n never passes three digits
    std::snprintf(name, sizeof name, "QZSAVE.%03d", n);
    return std::string(name);
  };
  return MoveAside(dir, kJournalName, kMaxSetAside, candidate, keptAs);
}

int GiveUp(const std::string& dir, const std::string& what, int failed, JournalProblem& problem) {
  if (int rc = SetAside(dir, problem.keptAs)) return failed != kOk ? failed : rc;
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
  std::vector<JournalRename> renames;
  std::string why;
  if (!ParseJournal(text, renames, &why)) return GiveUp(dir, why, kInvalidJournal, problem);
  rc = ApplyAndForget(dir, renames);
  if (rc == kOk) return kOk;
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
    rc = CommitRenames(dir,
                       {{JournalRename::kReplace, temp.TempName(), uploadsName},
                        {JournalRename::kForget, pinName, uploadsName}},
                       decided);
    if (rc != kOk && !decided) temp.Discard();
    return rc;
  }
  RemovePath(JoinPath(dir, kQuestionTemp));
  return kShortWrite;
}

}  // namespace

int PutBackMergedUploads(const std::string& dir) {
  PinAndUploads files;
  files.pin = ResolvePath(dir, kUploadPin);
  files.uploads = ResolvePath(dir, kUploadFile);
  int rc = LookAtEntry(files.pin, files.pinned);
  if (rc == kFileNotFound) return kOk;
  if (rc != kOk) return rc;
  files.looked = LookAtEntry(files.uploads, files.now);
  // A hard link of "UPLOAD.DAT", or nothing a merge made, holds nothing to put back.
  if (!files.pinned.regular || (files.looked == kOk && files.now.IsSameFileAs(files.pinned)))
    return RemovePath(files.pin);
  if (files.looked == kFileNotFound) {
    if (int moved = RenameFile(files.pin, files.uploads)) return moved;
    return SyncDirectory(dir);
  }
  if (files.looked != kOk) return files.looked;
  return PutInFront(dir, files);
}

}  // namespace qz

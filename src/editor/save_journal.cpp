#include "editor/save_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "common/dos_files.h"

namespace qz {

namespace {

constexpr const char* kHeader = "QZM save journal 1";
constexpr const char* kTrailer = "end";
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
    {JournalRename::kReplace, "data.tmp", "QZDATA.DAT"},
    {JournalRename::kReplace, "data.tmp", "UPLOAD.DAT"},
    {JournalRename::kReplace, "Player.TMP", "QZUSER.DAT"},
    {JournalRename::kMove, "UPLOAD.DAT", "UPLOAD.BAK"},
};

bool IsAllowed(const JournalRename& r) {
  for (const AllowedRename& a : kAllowed) {
    if (a.kind == r.kind && EqualsIgnoreCase(a.from, r.from) && EqualsIgnoreCase(a.to, r.to))
      return true;
  }
  return false;
}

std::string PathIn(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir + "/" + name;
}

int Present(const std::string& path, bool& present) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    present = true;
    return kOk;
  }
  present = false;
  return errno == ENOENT ? kOk : DosErrorFromErrno(errno);
}

// One rename, skipped when an earlier run already made it.
int ApplyRename(const std::string& dir, const JournalRename& r) {
  std::string from = PathIn(dir, r.from);
  std::string to = PathIn(dir, r.to);
  bool done = false;
  if (r.kind == JournalRename::kReplace) {
    bool fromPresent = false;
    if (int rc = Present(from, fromPresent)) return rc;
    done = !fromPresent;
  } else {
    if (int rc = Present(to, done)) return rc;
  }
  if (done) return kOk;
  return ::rename(from.c_str(), to.c_str()) == 0 ? kOk : DosErrorFromErrno(errno);
}

int ApplyAndForget(const std::string& dir, const std::vector<JournalRename>& renames) {
  for (const JournalRename& r : renames) {
    if (int rc = ApplyRename(dir, r)) return rc;
  }
  if (int rc = SyncDirectory(dir)) return rc;
  // The removal needs no flush of its own: a journal that comes back after a crash names
  // renames that are all made, and completing it again changes nothing.
  if (::unlink(ResolvePath(dir, kJournalName).c_str()) != 0 && errno != ENOENT)
    return DosErrorFromErrno(errno);
  return kOk;
}

}  // namespace

std::string FormatJournal(const std::vector<JournalRename>& renames) {
  std::string text = std::string(kHeader) + "\n";
  for (const JournalRename& r : renames)
    text += (r.kind == JournalRename::kReplace ? "replace " : "move ") + r.from + " " + r.to + "\n";
  return text + kTrailer + "\n";
}

bool ParseJournal(const std::string& text, std::vector<JournalRename>& renames) {
  renames.clear();
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  while (std::getline(in, line)) {
    if (line == kTrailer) return !std::getline(in, line);
    std::istringstream words(line);
    std::string kind, extra;
    JournalRename r;
    if (!(words >> kind >> r.from >> r.to) || (words >> extra)) return false;
    if (kind == "replace") {
      r.kind = JournalRename::kReplace;
    } else if (kind == "move") {
      r.kind = JournalRename::kMove;
    } else {
      return false;
    }
    if (!IsAllowed(r)) return false;
    renames.push_back(r);
  }
  return false;  // no trailer: not a whole journal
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
    ::unlink(ResolvePath(dir, kJournalName).c_str());
    bool present = false;
    decided = Present(ResolvePath(dir, kJournalName), present) != kOk || present;
    return rc;
  }
  decided = true;
  return ApplyAndForget(dir, renames);
}

int CompleteInterruptedSave(const std::string& dir) {
  std::string text;
  int rc = ReadFileBytes(dir, kJournalName, text);
  if (rc == kFileNotFound) return kOk;
  if (rc != kOk) return rc;
  // A journal without its last line was cut short by a crash while it was written: the
  // save was not decided, the old files stand, and the journal only has to go.
  if (text.size() < 5 || text.compare(text.size() - 4, 4, "end\n") != 0) {
    if (::unlink(ResolvePath(dir, kJournalName).c_str()) != 0 && errno != ENOENT)
      return DosErrorFromErrno(errno);
    return SyncDirectory(dir);
  }
  std::vector<JournalRename> renames;
  if (!ParseJournal(text, renames)) return kInvalidJournal;
  return ApplyAndForget(dir, renames);
}

}  // namespace qz

#include "editor/saving.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "editor/save_journal.h"
#include "editor/screens.h"

namespace qz {

namespace {

// DOS "insufficient memory".
constexpr int kInsufficientMemory = 8;
// Numbers are 16 bits wide on disk: a question beyond this one would wrap to 0.
constexpr int64_t kHighestNumber = 65535;
// A save refused for a reason that is no file error.
constexpr int kSaveRefusedExit = 1;

// The temporary files of one save. Until the save is decided they are removed again when
// it stops, so that a failed save leaves the directory as it found it.
struct SaveTemps {
  ReplacementFile questions;
  ReplacementFile players;
  ReplacementFile backup;
  std::string pin;  // the hard link that holds the merged uploads for the journal's drop
  bool decided = false;
  ~SaveTemps() {
    if (decided) return;
    questions.Discard();
    players.Discard();
    backup.Discard();
    if (!pin.empty()) ::unlink(pin.c_str());
  }
};

// One question file read by the question pass.
struct QuestionSource {
  RecordFile* file;
  const EditCache* cache;  // the pending edits of this file, or nullptr
  bool appended;           // uploads: new to every player
};

void PutNumber(uint8_t* record, int64_t number) {
  record[0] = uint8_t(number & 0xFF);
  record[1] = uint8_t((number >> 8) & 0xFF);
}

int64_t GetNumber(const uint8_t* record) {
  return record[0] | (record[1] << 8);
}

bool NameTaken(const std::string& dir, const std::string& name) {
  struct stat st {};
  return ::lstat(ResolvePath(dir, name).c_str(), &st) == 0;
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

// Reads every record of `file` in order; a partial last record is a read error.
template <typename EachRecord>
void ReadAll(Console& con, RecordFile& file, uint8_t* record, const char* where, EachRecord each) {
  int64_t count = 0;
  Must(file.Count(count), where);
  Must(file.Seek(0), where);
  for (int64_t position = 0; position < count; ++position) {
    CheckStopEvery(con, position);
    Must(file.Read(record), where);
    each(position);
  }
  bool atEnd = true;
  Must(file.AtEnd(atEnd), where);
  if (!atEnd) Must(file.Read(record), where);
}

// How many questions the question pass will write.
int64_t CountToWrite(const std::vector<QuestionSource>& sources) {
  int64_t total = 0;
  for (const QuestionSource& source : sources) {
    int64_t count = 0;
    Must(source.file->Count(count), "counting the questions to save");
    total += count;
    if (source.cache == nullptr) continue;
    for (const CacheSlot& slot : source.cache->Slots())
      if (slot.position >= 0 && slot.position < count && IsDeleted(slot.record)) --total;
  }
  return total;
}

// Refuses, before anything is written, a save whose questions could not all be numbered.
void CheckNumbering(const std::vector<QuestionSource>& sources, const std::string& target) {
  int64_t total = CountToWrite(sources);
  if (total <= kHighestNumber) return;
  throw ProgramStop{kSaveRefusedExit,
                    target + " not saved: it would hold " + std::to_string(total) +
                        " questions, and question numbers end at " +
                        std::to_string(kHighestNumber) + ". Nothing was written."};
}

// The question pass: writes the surviving questions, renumbered, and notes where each
// question's flags come from. Returns the number of questions written.
int64_t WriteQuestions(Console& con, const std::vector<QuestionSource>& sources,
                       ReplacementFile& out, FlagMove& flags) {
  const char* where = "rewriting the questions";
  int64_t written = 0;
  uint8_t record[kQuestionRecordSize];
  for (const QuestionSource& source : sources) {
    ReadAll(con, *source.file, record, where, [&](int64_t position) {
      const QuestionRecord* pending = source.cache ? source.cache->Find(position) : nullptr;
      if (pending && IsDeleted(*pending)) return;
      int64_t oldNumber = GetNumber(record);
      if (pending) PackQuestion(*pending, record);
      ++written;
      if (source.appended) {
        flags.RecordNew(written);
      } else {
        flags.Record(oldNumber, written);
      }
      PutNumber(record, written);
      Must(out.Write(record, kQuestionRecordSize), where);
    });
  }
  return written;
}

// The player pass: every player record as it was, with its flags moved.
void WritePlayers(Console& con, RecordFile& players, ReplacementFile& out, const FlagMove& flags) {
  const char* where = "rewriting the player file";
  uint8_t record[kPlayerRecordSize];
  ReadAll(con, players, record, where, [&](int64_t) {
    flags.Apply(record + kPlayerDataSize);
    Must(out.Write(record, kPlayerRecordSize), where);
  });
}

// Opens the player file for a rewrite of "QZDATA.DAT". Where no one has played yet there
// is none, and so no flags to move: false. A file that is there but cannot be read, or
// ends in a partial record, stops the save before anything is written.
bool OpenPlayers(EditorState& s, RecordFile& players) {
  int rc = players.Open(s.dir, kPlayerFile);
  // A link that points nowhere is a broken setup, not a door without players.
  if (rc == kFileNotFound && !NameTaken(s.dir, kPlayerFile)) return false;
  MustFile(rc, "opening the player file", s.dir, kPlayerFileUpper);
  MustFile(CheckWholeRecords(players), "copying the player flags of", s.dir, kPlayerFileUpper);
  return true;
}

// Creates the temporary file for a new version of `name` beside the file it replaces: the
// file itself, or the one its symbolic link points to. Returns the journal's entry.
// `otherDirs` gathers the directories outside the door directory that are written to.
JournalRename CreateBeside(EditorState& s, ReplacementFile& temp, const std::string& name,
                           const char* tempName, std::string& targetName,
                           std::vector<std::string>& otherDirs) {
  std::string targetDir;
  MustFile(ResolveReplaceTarget(s.dir, name, targetDir, targetName), "finding", s.dir, name);
  Must(temp.Create(targetDir, tempName), std::string("creating ") + tempName);
  if (targetDir != (s.dir.empty() ? "." : s.dir)) otherDirs.push_back(targetDir);
  return {JournalRename::kReplace, "", ResolveName(s.dir, name)};
}

// Flushes a finished temporary file that takes the place (name, permission bits, owner)
// of `targetName` beside it, and adds its rename to the journal's list.
void FinishBeside(ReplacementFile& temp, JournalRename rename, const std::string& targetName,
                  std::vector<JournalRename>& renames) {
  std::string where = "finishing " + temp.TempName();
  Must(temp.TakeAttributesOf(targetName), where);
  Must(temp.Finish(), where);
  rename.from = temp.TempName();
  renames.push_back(rename);
}

// The uploads' backup after a merge. The first merge only renames "UPLOAD.DAT"; a later one
// writes the old backup followed by the merged file as a new backup, and pins the merged
// file with a hard link, so that the commit removes exactly that file and no fresh uploads.
void BackUpUploads(EditorState& s, UploadMerge& merge, SaveTemps& temps,
                   std::vector<JournalRename>& renames, std::vector<std::string>& otherDirs) {
  const std::string uploads = ResolveName(s.dir, kUploadFile);
  if (!NameTaken(s.dir, kUploadBackup)) {
    renames.push_back({JournalRename::kMove, uploads, kUploadBackup});
    return;
  }
  std::string targetName;
  JournalRename replace =
      CreateBeside(s, temps.backup, kUploadBackup, kBackupTemp, targetName, otherDirs);
  const std::string where = std::string("writing the new ") + kUploadBackup;
  MustFile(temps.backup.CopyFrom(s.dir, kUploadBackup), "copying", s.dir, kUploadBackup);
  uint8_t record[kQuestionRecordSize];
  ReadAll(s.console, merge.uploads, record, where.c_str(),
          [&](int64_t) { Must(temps.backup.Write(record, kQuestionRecordSize), where); });
  FinishBeside(temps.backup, replace, targetName, renames);

  const std::string pin = ResolvePath(s.dir, kUploadPin);
  if (::unlink(pin.c_str()) != 0 && errno != ENOENT) Must(DosErrorFromErrno(errno), where);
  temps.pin = s.dir + "/" + kUploadPin;
  if (::link(ResolvePath(s.dir, kUploadFile).c_str(), temps.pin.c_str()) != 0)
    Must(DosErrorFromErrno(errno), where);
  renames.push_back({JournalRename::kDrop, uploads, kUploadPin});
}

void ShowRewriting(EditorState& s, const std::string& fileName) {
  s.console.SetAttr(kAttrField);
  s.console.WriteAt(25, 13, "Rewriting " + fileName + ".....");
}

void ShowDone(EditorState& s, int64_t written) {
  Console& con = s.console;
  con.SetAttr(kAttrField);
  con.Write("Done.");
  con.WriteAt(29, 14, std::to_string(written) + " Records Written.");
  con.Delay(2000);
}

void Rewrite(EditorState& s, bool mergeFirst) {
  const std::string target = mergeFirst ? kRegularFile : s.dataFileName;
  const bool regular = EqualsIgnoreCase(target, kRegularFile);
  const bool editedTarget = EqualsIgnoreCase(s.dataFileName, target);

  RecordFile questions(kQuestionRecordSize);
  UploadMerge merge;
  if (mergeFirst) {
    MustFile(questions.Open(s.dir, kRegularFile), "opening for the merge", s.dir, kRegularFile);
    MergeUploads(s, merge);
  }
  ShowRewriting(s, target);
  if (!mergeFirst) MustFile(questions.Open(s.dir, target), "opening", s.dir, target);
  RecordFile players(kPlayerRecordSize);
  const bool withPlayers = regular && OpenPlayers(s, players);

  std::vector<QuestionSource> sources{
      {&questions, editedTarget ? &s.browser.Cache() : nullptr, false}};
  if (merge.appending)
    sources.push_back({&merge.uploads, editedTarget ? nullptr : &s.browser.Cache(), true});
  CheckNumbering(sources, target);

  SaveTemps temps;
  std::vector<JournalRename> renames;
  std::vector<std::string> otherDirs;
  std::string questionTarget, playerTarget;
  JournalRename questionRename =
      CreateBeside(s, temps.questions, target, kQuestionTemp, questionTarget, otherDirs);
  JournalRename playerRename;
  if (withPlayers) {
    playerRename =
        CreateBeside(s, temps.players, kPlayerFile, kPlayerTemp, playerTarget, otherDirs);
  }

  FlagMove flags;
  int64_t written = WriteQuestions(s.console, sources, temps.questions, flags);
  if (withPlayers) WritePlayers(s.console, players, temps.players, flags);

  // The new files take the names, permission bits and owner of the files they replace.
  FinishBeside(temps.questions, questionRename, questionTarget, renames);
  if (withPlayers) {
    FinishBeside(temps.players, playerRename, playerTarget, renames);
    Must(players.Close(), "closing the player file");
  }
  if (merge.appending) {
    BackUpUploads(s, merge, temps, renames, otherDirs);
    Must(merge.uploads.Close(), std::string("closing ") + kUploadFile);
  }
  Must(questions.Close(), "closing the question file");
  // The journal's own flush covers the door directory's entries; a temporary file beside a
  // linked file elsewhere must be as lasting before the save is decided.
  for (const std::string& dir : otherDirs) Must(SyncDirectory(dir), "flushing " + dir);
  Must(CommitRenames(s.dir, renames, temps.decided), "putting the new files in place");
  ShowDone(s, written);
}

}  // namespace

void FlagMove::Record(int64_t oldNumber, int64_t newNumber) {
  if (newNumber < 1 || newNumber > int64_t(kQuestionFlagCount)) return;
  bool hasFlag = oldNumber >= 1 && oldNumber <= int64_t(kQuestionFlagCount);
  source_[size_t(newNumber)] = hasFlag ? int16_t(oldNumber) : kClear;
}

void FlagMove::Apply(uint8_t* flags) const {
  uint8_t before[kQuestionFlagCount];
  std::memcpy(before, flags, kQuestionFlagCount);
  for (size_t n = 1; n <= kQuestionFlagCount; ++n) {
    int16_t from = source_[n];
    flags[n - 1] = from == kClear ? 0 : before[from - 1];
  }
}

void MergeUploads(EditorState& s, UploadMerge& merge) {
  merge.appending = merge.uploads.Open(s.dir, kUploadFile) == kOk;
  if (merge.appending) return;
  s.console.SetAttr(kAttrWarning);
  s.console.WriteAt(28, 12, std::string(kUploadFile) + " not found.");
}

void RewriteQuestionFile(EditorState& s, bool mergeFirst) {
  try {
    Rewrite(s, mergeFirst);
  } catch (const std::bad_alloc&) {
    Must(kInsufficientMemory, "saving (out of memory)");
  }
}

}  // namespace qz

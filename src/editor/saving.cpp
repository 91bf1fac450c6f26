#include "editor/saving.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "editor/save_journal.h"
#include "editor/screens.h"

namespace qz {

namespace {

constexpr const char* kQuestionTemp = "data.tmp";
constexpr const char* kPlayerTemp = "Player.TMP";
// Shown where "UPLOAD.DAT not found." would be, padded to its length so that nothing of
// the key line beneath is left over.
constexpr const char* kUploadsNotFound = "UPLOAD.DAT not found.";
constexpr const char* kBackupInTheWay = "UPLOAD.BAK exists.   ";
// DOS "insufficient memory".
constexpr int kInsufficientMemory = 8;

// The temporary files of one save. Until the save is decided they are removed again when
// it stops, so that a failed save leaves the directory as it found it.
struct SaveTemps {
  ReplacementFile questions;
  ReplacementFile players;
  bool decided = false;
  ~SaveTemps() {
    if (decided) return;
    questions.Discard();
    players.Discard();
  }
};

// One question file read by the question pass.
struct QuestionSource {
  RecordFile* file;
  const EditCache* cache;  // the pending edits of this file, or nullptr
  bool appended;           // uploads: numbered on from the regular file's record count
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
void ReadAll(RecordFile& file, uint8_t* record, const char* where, EachRecord each) {
  int64_t count = 0;
  Must(file.Count(count), where);
  Must(file.Seek(0), where);
  for (int64_t position = 0; position < count; ++position) {
    Must(file.Read(record), where);
    each(position);
  }
  bool atEnd = true;
  Must(file.AtEnd(atEnd), where);
  if (!atEnd) Must(file.Read(record), where);
}

// The question pass: writes the surviving questions, renumbered, and notes where each
// question's flags come from. Returns the number of questions written.
int64_t WriteQuestions(const std::vector<QuestionSource>& sources, ReplacementFile& out,
                       FlagMove& flags) {
  const char* where = "rewriting the questions";
  int64_t written = 0;
  int64_t regularCount = 0;
  int64_t appendedNumber = 0;
  uint8_t record[kQuestionRecordSize];
  for (const QuestionSource& source : sources) {
    if (!source.appended) Must(source.file->Count(regularCount), where);
    appendedNumber = regularCount;
    ReadAll(*source.file, record, where, [&](int64_t position) {
      const QuestionRecord* pending = source.cache ? source.cache->Find(position) : nullptr;
      if (pending && IsDeleted(*pending)) return;
      // An appended upload carries the number it takes at the end of the regular file.
      int64_t oldNumber = source.appended ? ++appendedNumber : GetNumber(record);
      if (pending) PackQuestion(*pending, record);
      ++written;
      flags.Record(oldNumber, written);
      PutNumber(record, written);
      Must(out.Write(record, kQuestionRecordSize), where);
    });
  }
  return written;
}

// The player pass: every player record as it was, with its flags moved.
void WritePlayers(RecordFile& players, ReplacementFile& out, const FlagMove& flags) {
  const char* where = "rewriting the player file";
  uint8_t record[kPlayerRecordSize];
  ReadAll(players, record, where, [&](int64_t) {
    flags.Apply(record + kPlayerDataSize);
    Must(out.Write(record, kPlayerRecordSize), where);
  });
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
  const bool withPlayers = EqualsIgnoreCase(target, kRegularFile);
  const bool editedTarget = EqualsIgnoreCase(s.dataFileName, target);

  RecordFile questions(kQuestionRecordSize);
  UploadMerge merge;
  if (mergeFirst) {
    Must(questions.Open(s.dir, kRegularFile), "opening QZDATA.DAT for the merge");
    MergeUploads(s, merge);
  }
  ShowRewriting(s, target);
  if (!mergeFirst) Must(questions.Open(s.dir, target), "opening the question file");
  RecordFile players(kPlayerRecordSize);
  if (withPlayers) {
    Must(players.Open(s.dir, kPlayerFile), "opening the player file");
    Must(CheckWholeRecords(players), "copying the player flags");
  }

  SaveTemps temps;
  Must(temps.questions.Create(s.dir, kQuestionTemp), "creating data.tmp");
  if (withPlayers) Must(temps.players.Create(s.dir, kPlayerTemp), "creating Player.TMP");

  std::vector<QuestionSource> sources{{&questions, editedTarget ? &s.cache : nullptr, false}};
  if (merge.appending) sources.push_back({&merge.uploads, editedTarget ? nullptr : &s.cache, true});
  FlagMove flags;
  int64_t written = WriteQuestions(sources, temps.questions, flags);
  if (withPlayers) WritePlayers(players, temps.players, flags);

  // The new files take the names, permission bits and owner of the files they replace.
  std::vector<JournalRename> renames;
  Must(temps.questions.TakeAttributesOf(target), "finishing data.tmp");
  Must(temps.questions.Finish(), "finishing data.tmp");
  renames.push_back(
      {JournalRename::kReplace, temps.questions.TempName(), ResolveName(s.dir, target)});
  if (withPlayers) {
    Must(temps.players.TakeAttributesOf(kPlayerFile), "finishing Player.TMP");
    Must(temps.players.Finish(), "finishing Player.TMP");
    renames.push_back(
        {JournalRename::kReplace, temps.players.TempName(), ResolveName(s.dir, kPlayerFile)});
    Must(players.Close(), "closing the player file");
  }
  if (merge.appending) {
    renames.push_back({JournalRename::kMove, ResolveName(s.dir, kUploadFile), kUploadBackup});
    Must(merge.uploads.Close(), "closing UPLOAD.DAT");
  }
  Must(questions.Close(), "closing the question file");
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
    if (from == kKeep) continue;
    flags[n - 1] = from == kClear ? 0 : before[from - 1];
  }
}

void MergeUploads(EditorState& s, UploadMerge& merge) {
  merge.appending = false;
  const char* message = nullptr;
  if (merge.uploads.Open(s.dir, kUploadFile) != kOk) {
    message = kUploadsNotFound;
  } else if (NameTaken(s.dir, kUploadBackup)) {
    merge.uploads.Close();
    message = kBackupInTheWay;
  }
  if (message == nullptr) {
    merge.appending = true;
    return;
  }
  s.console.SetAttr(kAttrWarning);
  s.console.WriteAt(28, 12, message);
}

void RewriteQuestionFile(EditorState& s, bool mergeFirst) {
  try {
    Rewrite(s, mergeFirst);
  } catch (const std::bad_alloc&) {
    Must(kInsufficientMemory, "saving (out of memory)");
  }
}

}  // namespace qz

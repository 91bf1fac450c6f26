// Saving and merging: the moment the changes held in the EditCache reach the disk.
//
// A rewrite drops the deleted questions, puts the changed versions in place, numbers the
// questions 1, 2, 3, ... and, for "QZDATA.DAT", moves every player's question flags to the
// new numbers. A merge first adds the questions of "UPLOAD.DAT" after those of
// "QZDATA.DAT" and files the uploads away as "UPLOAD.BAK".
//
// Nothing is changed in place: the new question file is built in "data.tmp" and the new
// player file in "Player.TMP"; both are flushed to disk and then take the old files' places
// together with the uploads' rename, through the journal of save_journal.h. Whatever stops
// the program part-way, every file is afterwards either as it was or as the save made it.
#pragma once

#include <array>
#include <cstdint>

#include "common/dos_files.h"
#include "common/player_file.h"
#include "editor/editor_state.h"

namespace qz {

// Where each of a player's new flag bytes comes from, gathered while the questions are
// renumbered and then applied to every player alike. A flag byte always takes the value that
// its source byte held before the save, whatever order the numbers come in. A byte that no
// question brings a flag to is cleared: a number that a question takes later (an upload
// merged after a deletion) must not find an old question's mark waiting for it.
class FlagMove {
 public:
  FlagMove() { source_.fill(kClear); }
  // The question numbered `oldNumber` before the save is written as number `newNumber`.
  void Record(int64_t oldNumber, int64_t newNumber);
  // A question new to every player (an appended upload) is written as number `newNumber`.
  void RecordNew(int64_t newNumber) { Record(0, newNumber); }
  // Rewrites one player's 500 flag bytes; no byte outside them is touched.
  void Apply(uint8_t* flags) const;

 private:
  static constexpr int16_t kClear = 0;                  // no flag to bring: not set
  std::array<int16_t, kQuestionFlagCount + 1> source_;  // index = new number
};

// The uploads that a merge adds, chosen before anything is written. Their backup,
// "UPLOAD.BAK", holds every file merged so far, oldest first.
struct UploadMerge {
  RecordFile uploads{kQuestionRecordSize};
  bool appending = false;
};

// Opens "UPLOAD.DAT" for a merge. When it cannot be opened, a message goes where the save
// box's key line was and no uploads are added.
void MergeUploads(EditorState& s, UploadMerge& merge);

// Saves the edited file (mergeFirst false) or merges the uploads into "QZDATA.DAT" and
// saves that (mergeFirst true), showing its progress in the save box. A file failure stops
// the program with a run-time error and leaves every file as it was.
void RewriteQuestionFile(EditorState& s, bool mergeFirst);

}  // namespace qz

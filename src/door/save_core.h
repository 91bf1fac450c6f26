// The save itself, without a screen: what the editor's S, M and C and qztool's compact,
// merge and import all run, so that every rewrite of the question and player files is made
// the same way, with the same commit.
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
// The caller has opened the door for writing (door_writer.h) and holds it while it saves.
//
// The game keeps running while a save is made: it rewrites player records in "QZUSER.DAT"
// and appends to "UPLOAD.DAT". Just before the renames, both files are looked at again; one
// that changed since it was read is read again (see DoorWriter::Save). That holds for every
// rewrite of "UPLOAD.DAT" itself too: an upload typed in meanwhile is never lost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/door_files.h"
#include "door/edit_cache.h"
#include "door/flag_move.h"
#include "door/player_file.h"
#include "platform/error_value.h"

namespace qz {

// How often a file that changes under a save is read again before the save gives up.
inline constexpr int kSaveAttempts = 4;

// What to save.
struct SaveRequest {
  std::string dir = ".";
  std::string target;       // "QZDATA.DAT" or "UPLOAD.DAT", as the operator named it
  bool mergeFirst = false;  // add "UPLOAD.DAT" to "QZDATA.DAT" first (target is QZDATA.DAT)
  const EditCache* cache = nullptr;  // pending changes, by position in `cacheFile`
  std::string cacheFile;
  // The recovery journal of `cacheFile` as named on disk, or "": the commit removes it with
  // the renames, as its changes are then in the saved file.
  std::string recoveryJournal;

  // What the question pass makes of the target. kRenumber is the save proper (S, M). The
  // other two keep every record as stored, number and deleted mark included, and leave the
  // players' flags alone: kMoveCategory gives the questions of category `moveFrom` the
  // category `moveTo` (the editor's C); kAppend adds `appended` after the last record,
  // numbered on from the count of records (an import). kAppend makes a target that is missing.
  enum Rewrite { kRenumber, kMoveCategory, kAppend } rewrite = kRenumber;
  uint16_t moveFrom = 0;
  uint16_t moveTo = 0;
  const std::vector<QuestionRecord>* appended = nullptr;
  // A merge leaves out the uploads for which this says true (they stay in the backup).
  std::function<bool(const QuestionRecord&)> skipUpload;
};

// What a caller sees of a save on the way; any of them may be left empty.
struct SaveSteps {
  // Merge only: whether "UPLOAD.DAT" could be opened (when not, the save goes on as S).
  std::function<void(bool found)> uploadsOpened;
  // The rewrite of `target` begins.
  std::function<void(const std::string& target)> rewriting;
  // Asked every few thousand records of a long pass whether to end the save: true ends it
  // before it is decided, with the error kStopped and every file as it was.
  std::function<bool()> checkStop;
  // Between the rewrite and the look at the game's files before the commit: lets a test
  // act as the game does in the middle of a save.
  std::function<void()> beforeCommit;
  // The renames are made: the save is complete on disk.
  std::function<void()> committed;
};

struct SaveResult {
  int64_t written = 0;       // questions in the saved file
  bool merged = false;       // uploads were added and backed up
  int64_t uploadsAdded = 0;  // questions of the uploads among `written`
  int attempts = 1;          // 1, or more when the game's files changed under the save
  int64_t skipped = 0;       // uploads that skipUpload left out
};

// The save is made through an opened door: DoorWriter::Save (door_writer.h).

}  // namespace qz

// The commit of a save: the renames that put the new question file, the new player file
// and, after a merge, "UPLOAD.BAK" in place happen all together or not at all.
//
// Each file is renamed atomically, but a crash between two renames would leave, say, a
// renumbered question file beside a player file whose flags still follow the old numbers.
// So the renames go through a journal, "QZSAVE.JNL", in the manner of a database's log:
//
//   1. The new files are written under their temporary names and flushed to disk.
//   2. The journal, listing the renames, is written and flushed with its directory entry.
//      From this moment the save is decided: before it, the old files are all still in
//      place; after it, the next start of the editor completes the renames if the program
//      dies. A journal whose last line "end" is missing was cut short before the save was
//      decided: the next start removes it and changes nothing else.
//   3. The renames are done in order and the directory is flushed.
//   4. The journal is removed (no flush needed: should it come back after a crash, every
//      rename it names is already made, and completing it again changes nothing).
//
// Every rename can be repeated safely, so a crash during the completion itself is mended at
// the following start:
//   replace FROM TO  puts the temporary file FROM over TO; FROM gone means it was done.
//   move FROM TO     gives FROM the new name TO, which did not exist when the save began;
//                    TO present means it was done (a fresh FROM may have arrived since,
//                    and must not be moved over it).
//
// The file is text, one rename a line, between a header line and "end":
//
//   QZM save journal 1
//   replace data.tmp QZDATA.DAT
//   replace Player.TMP QZUSER.DAT
//   move UPLOAD.DAT UPLOAD.BAK
//   end
//
// Names are those on disk. A whole journal that names any other pair of files was not
// written by the editor: it is refused with a run-time error and nothing is renamed.
#pragma once

#include <string>
#include <vector>

namespace qz {

inline constexpr const char* kJournalName = "QZSAVE.JNL";

struct JournalRename {
  enum Kind { kReplace, kMove } kind = kReplace;
  std::string from;
  std::string to;
};

// Steps 2 to 4 above for renames whose files are already on disk and flushed. `decided`
// tells whether the journal reached the disk: when it did, the files must be left for the
// next start even if this call fails; when it did not, nothing has changed.
int CommitRenames(const std::string& dir, const std::vector<JournalRename>& renames, bool& decided);

// Completes a save that a crash interrupted after its journal was written; does nothing
// when there is no journal.
int CompleteInterruptedSave(const std::string& dir);

// The journal text for `renames`, and its reading; false when the text is not a journal
// that the editor writes.
std::string FormatJournal(const std::vector<JournalRename>& renames);
bool ParseJournal(const std::string& text, std::vector<JournalRename>& renames);

}  // namespace qz

// The commit of a save: the renames that put the new question file, the new player file
// and, after a merge, the uploads' backup in place happen all together or not at all.
//
// Each file is renamed atomically, but a crash between two renames would leave, say, a
// renumbered question file beside a player file whose flags still follow the old numbers.
// So the renames go through a journal, "QZSAVE.JNL", in the manner of a database's log:
//
//   1. The new files are written under their temporary names and flushed to disk.
//   2. The journal, listing the renames, is written and flushed with its directory entry.
//      From this moment the save is decided: before it, the old files are all still in
//      place; after it, the next writer to open the door (door_writer.h: QZM or any
//      qztool command that writes) completes the renames if the program dies. A journal
//      whose last line "end" is missing was cut short before the save was decided: that
//      opening removes it and changes nothing else.
//   3. The renames are done in order and the directory is flushed.
//   4. The journal is removed (no flush needed: should it come back after a crash, every
//      rename it names is already made, and completing it again changes nothing).
//
// Every rename can be repeated safely, so a crash during the completion itself is mended at
// the following start:
//   replace FROM TO  puts the temporary file FROM over TO; FROM gone means it was done.
//                    When TO is a symbolic link, FROM lies beside the file it points to
//                    and replaces that file, so that the link stays a link.
//   move FROM TO     gives FROM the new name TO, which did not exist when the save began;
//                    TO present means it was done (a fresh FROM may have arrived since,
//                    and must not be moved over it).
//   drop FROM PIN    removes FROM if it is still the file that the hard link PIN holds,
//                    then PIN; PIN gone means it was done. The pin keeps the merged file's
//                    identity, so a fresh FROM that arrived since is never removed.
//   forget RCV FILE  removes the recovery journal RCV of the question file FILE, whose
//                    changes the save has put in FILE; RCV gone means it was done. It is
//                    the last line of an editor's save, so that a journal of changes
//                    already saved never outlives the save, whenever the program dies.
//                    "forget UPLOAD.MRG FILE" likewise removes the uploads that a merge
//                    without hard links set aside, once FILE holds them (below).
//
// The file is text, one rename a line, between a header line and "end":
//
//   QZM save journal 2
//   replace data.tmp QZDATA.DAT
//   replace Player.TMP QZUSER.DAT
//   move UPLOAD.DAT UPLOAD.BAK
//   end
//
// A merge while an older backup exists writes the old backup followed by the uploads to
// "UPLOAD.TMP" and ends with "replace UPLOAD.TMP UPLOAD.BAK" and "drop UPLOAD.DAT
// UPLOAD.MRG" instead of the move.
//
// A file system without hard links (FAT: link(2) gives EPERM, others EOPNOTSUPP or ENOSYS)
// cannot pin the uploads. There the merge renames "UPLOAD.DAT" to "UPLOAD.MRG" before it
// reads it, reads the uploads from there, and ends with "forget UPLOAD.MRG UPLOAD.BAK"
// instead of the drop. This is safe because:
//   - the game opens "UPLOAD.DAT" by name for every upload, so once the rename is made a new
//     upload goes to a fresh "UPLOAD.DAT", which the merge never reads, renames or removes:
//     it waits for the next merge. (A game that held the file open across the rename writes
//     into "UPLOAD.MRG", which the look again before the commit sees and reads again.)
//   - the only line that removes anything names "UPLOAD.MRG", never "UPLOAD.DAT", so a
//     completion repeated after a crash removes nothing the game wrote since, however long
//     the door ran in between.
//   - until the save is decided, "UPLOAD.MRG" holds the only copy of those uploads. So it
//     is never removed as a leftover temporary file: a save that stops puts the uploads back
//     at once, and so does the next writer to open the door after a crash
//     (PutBackMergedUploads). Back means "UPLOAD.DAT" again, in front of any uploads the
//     game wrote meanwhile, through "replace data.tmp UPLOAD.DAT" and "forget UPLOAD.MRG
//     UPLOAD.DAT" in a journal of their own. Where no fresh "UPLOAD.DAT" exists the file is
//     renamed back; a game that makes one between that look and the rename loses that
//     upload, the same few milliseconds as every rewrite of "UPLOAD.DAT" below.
// A "UPLOAD.MRG" that is a hard link of "UPLOAD.DAT" holds nothing of its own and is removed.
//
// The game keeps playing while a save is made, and its writes must not be lost under the
// renames: it rewrites players' records in "QZUSER.DAT" and appends to "UPLOAD.DAT". The
// save notes each of them (device, inode, size, modification and change times to the
// nanosecond) just before it reads it, and looks again after the rewrite, just before the
// journal is written. A file that changed is read again (fresh uploads are merged, not
// moved unseen into the backup) and looked at again, a few times at most; one that keeps
// changing stops the save with nothing changed.
//
// The journal keeps those notes, and the renumbering of the players' flags, on lines of
// their own, flushed with the renames:
//
//   seen UPLOAD.DAT DEVICE INODE SIZE MODIFIED-S MODIFIED-NS CHANGED-S CHANGED-NS
//   seen QZUSER.DAT ...
//   flags SOURCE-OF-1 SOURCE-OF-2 ... SOURCE-OF-500
//
// for the game may write between the last look and the renames: for a few milliseconds
// when all goes well, or for hours when the writer died and the door ran on until the next
// writer completed the journal. Each rename that touches a game's file therefore looks at
// it again, holding the old file open by its descriptor through the rename, and carries
// what the game wrote since the notes into the result:
//   - "replace Player.TMP QZUSER.DAT": a player file that changed since its note is read
//     again and "Player.TMP" made afresh from it with the noted flag move; after the rename,
//     every record that the game rewrote in the old file meanwhile is written into the new
//     one, its flags moved.
//   - "replace data.tmp UPLOAD.DAT": what was appended to "UPLOAD.DAT" since its note (all
//     of it, when the save found none) is appended to "data.tmp" before the rename, and
//     what came into the old file during the rename after it.
//   - a merge's "move", "drop" and "forget UPLOAD.MRG": the merged file is still reachable
//     under "UPLOAD.BAK", the pin or "UPLOAD.MRG" when the line runs; whatever it holds past
//     the noted size came after the merge read it (the game only appends, and sizes are
//     compared, not inode numbers, which FAT may change between mounts), and is appended
//     to "UPLOAD.DAT" (made
//     afresh where there is none) before that name goes or, for the move, before the backup
//     is cut back to the noted size. Fresh uploads are thus left in "UPLOAD.DAT" for the
//     next merge, however long the door ran in between.
// Each of these is repeated safely: a completion that dies part-way does it again, and
// what was carried already is either found in place (the rename was made) or carried again;
// an upload carried twice shows as one more upload, never as one lost.
//
// What remains: a game that holds a file open across the whole completion and writes into
// it after the last of these looks (a few microseconds after the rename), a player's record
// rewritten within the same tick of the file system's clock as the write before it without
// a change of size (the times then do not move), and a crash in the instant between a
// rename of "UPLOAD.DAT" and the carrying of what reached the old file during it. Closing
// these would need the game to take a lock that we honour, and the game takes none.
//
// Names are those on disk. A whole journal that names any other pair of files was not
// written by the editor: nothing in it is renamed, and it is kept aside under a new name for
// the operator to look at.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "door/door_files.h"
#include "door/door_writer.h"
#include "door/flag_move.h"
#include "platform/dos_files.h"
#include "platform/error_value.h"

namespace qz {

struct JournalRename {
  enum Kind { kReplace, kMove, kDrop, kForget } kind = kReplace;
  std::string from;
  std::string to;
};

// What the save last saw of the game's files, and how it moves the players' flags: what a
// completion compares with (above). Unset for a file the save does not change.
struct GameFilesSeen {
  std::optional<FileSeen> uploads;  // the uploads merged, or "UPLOAD.DAT" rewritten
  std::optional<FileSeen> players;  // "QZUSER.DAT" before it was rewritten
  std::optional<FlagMove> flags;    // the move applied to every player record
};

struct SaveJournal {
  std::vector<JournalRename> renames;
  GameFilesSeen seen;
};

// Steps 2 to 4 above for renames whose files are already on disk and flushed. `decided`
// tells whether the journal reached the disk: when it did, the files must be left for the
// next start even if this call fails; when it did not, nothing has changed.
ErrorValue CommitRenames(const std::string& dir, const SaveJournal& journal, bool& decided);

// Makes the renames of a decided save once more, after CommitRenames failed part-way, and
// removes the journal; the error when that fails too.
ErrorValue CompleteRenames(const std::string& dir, const SaveJournal& journal);

// Completes a save that a crash interrupted after its journal was written; does nothing
// when there is no journal. A journal that cannot be completed (one the editor did not
// write, or one whose renames fail) is renamed out of the way and described in `problem`,
// so that it stops no later start; an error is returned only when even that fails, or
// when the journal is no regular file.
int CompleteInterruptedSave(const std::string& dir, JournalProblem& problem);

// Puts back uploads that a merge on a file system without hard links set aside under
// "UPLOAD.MRG" and did not commit (see above), or removes a "UPLOAD.MRG" that holds nothing
// of its own; does nothing when there is none. Run after CompleteInterruptedSave, whose
// journal may still name it. Only a file that a merge noted in "UPLOAD.PIN" before it
// renamed it is put back: any other "UPLOAD.MRG" is the sysop's, left alone, and said in
// `foreignPin`.
int PutBackMergedUploads(const std::string& dir, bool& foreignPin);
// Notes, flushed, that `uploads` ("UPLOAD.DAT" as just seen) is about to be renamed to the
// pin; and removes that note once no pin is left.
int NoteUploadsToPin(const std::string& dir, const FileSeen& uploads);
int ForgetPinNote(const std::string& dir);

// The journal text, and its reading; false when the text is not a journal that the editor
// writes, with the reason in `why` when given.
std::string FormatJournal(const SaveJournal& journal);
std::string FormatJournal(const std::vector<JournalRename>& renames);
bool ParseJournal(const std::string& text, SaveJournal& journal, std::string* why = nullptr);

}  // namespace qz

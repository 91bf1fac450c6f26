// The files of the door directory, named once. Names are written as the programs create or
// look for them; on a case-sensitive file system the lookup of an existing file ignores case
// (dos_files.h), so "QzUser.dat" finds a "QZUSER.DAT".
#pragma once

#include <string>
#include <string_view>

namespace qz {

// The question files.
inline constexpr const char* kRegularFile = "QZDATA.DAT";  // the game's questions
inline constexpr const char* kUploadFile = "UPLOAD.DAT";   // questions callers uploaded
// The players, with each one's flags of the questions already asked. The game writes it as
// "QzUser.dat"; like every door file it is found whatever the case of its name on disk.
inline constexpr const char* kPlayerFile = "QZUSER.DAT";
// Every upload file merged so far, oldest first.
inline constexpr const char* kUploadBackup = "UPLOAD.BAK";

// A save's new files, complete on disk before they take the old ones' names.
inline constexpr const char* kQuestionTemp = "data.tmp";
inline constexpr const char* kPlayerTemp = "Player.TMP";
inline constexpr const char* kBackupTemp = "UPLOAD.TMP";
// A hard link that keeps the identity of the upload file a merge took in.
inline constexpr const char* kUploadPin = "UPLOAD.MRG";
// Where hard links cannot pin the uploads, the merge renames "UPLOAD.DAT" to the pin, and
// first notes here which file it renames: only that file is ever put back.
inline constexpr const char* kUploadPinNote = "UPLOAD.PIN";
// The journal that makes a save's renames happen together.
inline constexpr const char* kJournalName = "QZSAVE.JNL";
// A question file's recovery journal: its base name with this extension ("QZDATA.RCV").
inline constexpr const char* kRecoveryExtension = ".RCV";
inline constexpr const char* kRegularRecoveryJournal = "QZDATA.RCV";
inline constexpr const char* kUploadRecoveryJournal = "UPLOAD.RCV";
// A recovery journal rewritten whole (after a category move) is made under this name first.
inline constexpr const char* kRegularRecoveryTemp = "QZDATA.RC$";
inline constexpr const char* kUploadRecoveryTemp = "UPLOAD.RC$";

// The door configuration file: this stem, the node's number (none for a single node) and
// this extension, "QZRILL.CFG" or "QZRILL2.CFG"; door_config.h builds and matches the names.
inline constexpr std::string_view kConfigFileStem = "QZRILL";
inline constexpr std::string_view kConfigFileExtension = ".CFG";

// Held while a program changes the door's files; its holder's name is written under the
// temporary name first.
inline constexpr const char* kDoorLockFile = "QZM.LCK";
inline constexpr const char* kDoorLockTemp = "QZM.LC$";

// Journals that were never applied are kept aside under numbered names, for the sysop to look
// at: a save journal that could not be completed as "QZSAVE.001" .. "QZSAVE.999", a recovery
// journal that was not taken back (or could not be) as its base name with ".R01" .. ".R99"
// ("QZDATA.R01").
enum class SetAsideJournal { kNone, kSaveJournal, kRecoveryJournal };
// Which kind of set-aside journal `name` is, in any case; for a recovery journal, `file` gets
// the question file it was kept for.
SetAsideJournal IsSetAsideJournal(const std::string& name, std::string* file = nullptr);
// Moves `journal` ("QZSAVE.JNL", or a recovery journal) in `dir` to the first free name of
// its kind, never over a file; `keptAs` is its new name. kAccessDenied when all are taken.
int SetAside(const std::string& dir, const std::string& journal, std::string& keptAs);

}  // namespace qz

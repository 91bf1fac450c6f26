// The files of the door directory, named once. Names are written as the programs create or
// look for them; on a case-sensitive file system the lookup of an existing file ignores case
// (dos_files.h), so "QzUser.dat" finds a "QZUSER.DAT".
#pragma once

#include <string_view>

namespace qz {

// The question files.
inline constexpr const char* kRegularFile = "QZDATA.DAT";  // the game's questions
inline constexpr const char* kUploadFile = "UPLOAD.DAT";   // questions callers uploaded
// The players, with each one's flags of the questions already asked.
inline constexpr const char* kPlayerFile = "QzUser.dat";
// The player file as messages and the save journal name it.
inline constexpr const char* kPlayerFileUpper = "QZUSER.DAT";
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

// Held while a program changes the door's files.
inline constexpr const char* kDoorLockFile = "QZM.LCK";

}  // namespace qz

// Undoing an import: the question file as it was before an import is kept beside it as
// "QZDATA.IMP" (or "UPLOAD.IMP"), with a small text record, "QZDATA.IMR", of what the import
// wrote: the size and checksum of the file before and after it. qztool undo-import puts the
// copy back only while the file is still, byte for byte, what the import wrote: a merge,
// a compact, an editor save or an upload that the game appended since all change it, and
// the undo then refuses, so that it never throws away anything but the import's questions.
//
// Both files are written through the door's opened writer, after the import's save.
#pragma once

#include <cstdint>
#include <string>

#include "door/recovery_journal.h"
#include "tool/tool.h"

namespace qz {

// "QZDATA.IMP" for "QZDATA.DAT": the file as it was before the last import.
std::string ImportCopyName(const std::string& target);
// "QZDATA.IMR": what the last import into the file wrote.
std::string ImportRecordName(const std::string& target);

// What an import changed, as its record keeps it.
struct ImportRecord {
  std::string file;  // "QZDATA.DAT" or "UPLOAD.DAT"
  std::string from;  // the text file imported, as named on the command line
  std::string when;  // local date and time, "2026-12-18 01:02"
  int64_t added = 0;
  bool created = false;   // the import made the file
  FileIdentity before{};  // the file as kept in the copy
  FileIdentity after{};   // the file as the import left it
  bool undone = false;    // undo-import has put the copy back
};

std::string FormatImportRecord(const ImportRecord& record);
// False for a text that is not such a record.
bool ParseImportRecord(const std::string& text, ImportRecord& record);

// Called with the door still open, after an import's save: keeps the file as it was and the
// record, when the file now is exactly the one identified by `before` followed by `added`
// records. Otherwise (the game appended meanwhile) keeps nothing and says that this import
// cannot be undone. Returns kExitOk, or the exit code after a message.
int KeepImportForUndo(ToolRun& run, DoorWriter& door, ImportRecord record);

}  // namespace qz

// How the installer changes files on the drives. It writes only regular files inside the
// mapped drives and never opens what a symbolic link points to: a link may lead to another
// user's file, which a backup would copy into a file anyone can read. Every file a run
// will write or back up is looked at before the first one is written, so that a refusal
// leaves everything as it was.
//
// A file is replaced through a temporary file. The version it replaces is kept under its
// ".BAK" name only when it differs from the new one: a run with the same answers as the
// last then keeps the backup that holds the sysop's own lines instead of overwriting it
// with the last run's output.
#pragma once

#include <string>
#include <vector>

#include "door/door_writer.h"
#include "installer/dos_paths.h"

namespace qz {

// One file a run writes, as found before anything was written.
struct PlannedFile {
  std::string dosPath;        // as the summary names it
  std::string dosBackup;      // the backup's DOS path
  std::string backupDosName;  // the backup's name as the run gives it
  std::string hostDir;        // the directory on the host
  std::string name;           // as it is on disk, or as it will be
  std::string backupName;     // as it is on disk, or as it will be
  bool present = false;
  std::string oldBytes;  // what the file holds now
};

// Looks at the file `dosPath` and at its backup `backupName` beside it, and reads what the
// file holds. Stops the run, before anything is written, when either is a symbolic link or
// anything else that is no regular file, or when the directory lies outside the drives.
PlannedFile PlanFile(const DriveMap& drives, const std::string& dosPath,
                     const std::string& backupName);

// Writes `bytes` as the planned file, keeping the old version as its backup when it differs;
// the host path of each file written is added to `written`, backup first. A file of the door
// directory is written through `door`, opened there and held; `door` is null for a file
// elsewhere (the batch file in the BBS directory).
void WritePlannedFile(const DriveMap& drives, const PlannedFile& file, const std::string& bytes,
                      DoorWriter* door, std::vector<std::string>& written);

// Reads the regular file `name` in `hostDir` without following a link; false when there
// is none, or when it is a link or cannot be read.
bool ReadRegularFile(const std::string& hostDir, const std::string& name, std::string& bytes);

}  // namespace qz

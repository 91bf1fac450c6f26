#include "installer/file_writing.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos_files.h"
#include "platform/program_end.h"

namespace qz {

namespace {

// Ends the run before the first file is written: `dosPath` is no file the installer writes.
[[noreturn]] void Refuse(const std::string& dosPath, const std::string& which) {
  ProgramStop stop;
  stop.exitCode = kAccessDenied;
  stop.message = RuntimeErrorText(kAccessDenied, "writing " + dosPath + ", which " + which) +
                 "\nNothing was written.";
  throw stop;
}

// True when `name` in `hostDir` is a regular file, false when there is nothing; refuses
// anything else. Looked at with lstat, so that a link is seen as the link itself.
bool CheckEntry(const std::string& hostDir, const std::string& name, const std::string& dosPath) {
  struct stat st {};
  if (::lstat(JoinPath(hostDir, name).c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    Must(DosErrorFromErrno(errno), "looking at " + dosPath);
  }
  if (S_ISLNK(st.st_mode)) Refuse(dosPath, "is a symbolic link");
  if (!S_ISREG(st.st_mode)) Refuse(dosPath, "is not a regular file");
  return true;
}

// The host path of `dosPath`, for the notes after the run.
void NoteWritten(const DriveMap& drives, const std::string& dosPath,
                 std::vector<std::string>& written) {
  std::string host;
  if (MapDosPath(drives, dosPath, host) == kOk) written.push_back(host);
}

}  // namespace

PlannedFile PlanFile(const DriveMap& drives, const std::string& dosPath,
                     const std::string& backupName) {
  PlannedFile file;
  file.dosPath = dosPath;
  size_t nameStart = dosPath.rfind('\\') + 1;
  std::string dosDir = dosPath.substr(0, nameStart);
  file.dosBackup = dosDir + backupName;
  file.backupDosName = backupName;
  Must(MapDosPath(drives, dosDir, file.hostDir), "writing " + dosPath);
  // The directories were checked when they were typed; one may have been changed since.
  if (!InsideMappedDrives(drives, file.hostDir))
    Refuse(dosPath, "leads outside drive " + dosPath.substr(0, 2));
  file.name = ResolveName(file.hostDir, dosPath.substr(nameStart));
  file.backupName = ResolveName(file.hostDir, backupName);
  file.present = CheckEntry(file.hostDir, file.name, dosPath);
  CheckEntry(file.hostDir, file.backupName, file.dosBackup);
  if (file.present) {
    // Opened without following a link, and refused unless what was opened is a regular
    // file: the name may have changed since it was looked at.
    int64_t modified = 0;
    Must(ReadFileBytesNoFollow(JoinPath(file.hostDir, file.name), file.oldBytes, modified),
         "reading " + dosPath);
  }
  return file;
}

void WritePlannedFile(const DriveMap& drives, const PlannedFile& file, const std::string& bytes,
                      DoorWriter* door, std::vector<std::string>& written) {
  if (file.present && file.oldBytes != bytes) {
    int kept = door != nullptr
                   ? door->KeepBackup(file.backupName, file.oldBytes, file.name)
                   : WriteBackupBytes(file.hostDir, file.backupName, file.oldBytes, file.name);
    Must(kept, "keeping " + file.dosPath + " as " + file.backupDosName);
    NoteWritten(drives, file.dosBackup, written);
  }
  int rc = door != nullptr ? door->ReplaceFile(file.name, bytes)
                           : ReplaceFileBytes(file.hostDir, file.name, bytes);
  Must(rc, "writing " + file.dosPath);
  NoteWritten(drives, file.dosPath, written);
}

bool ReadRegularFile(const std::string& hostDir, const std::string& name, std::string& bytes) {
  int64_t modified = 0;
  return ReadFileBytesNoFollow(ResolvePath(hostDir, name), bytes, modified) == kOk;
}

}  // namespace qz

// DOS paths on the host. The operator types paths as the BBS sees them under DOS
// (C:\BBS\TRIVIA); each drive letter stands for a host directory, as a DOS emulator mounts
// it, and the files must land in the host directories behind those letters.
//
//   C:\BBS\TRIVIA   drive C:, from its root
//   \BBS\TRIVIA     no drive letter: drive C:
//   BBS\TRIVIA      from the current directory
//   D:TRIVIA        from the current directory of drive D: (its root unless the host's
//                   current directory lies on D:)
//
// "/" separates components as well as "\". Each component is matched without regard to case
// against what exists on disk; a component that does not exist keeps the case it was typed
// in. ".." at the root of a drive stays at the root, so a typed path never leads outside the
// directory its drive is mapped to.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qz {

struct DriveMap {
  // Host directory behind each drive letter A: to Z:; empty for a drive that does not exist.
  std::array<std::string, 26> roots;
  // The host directory that relative DOS paths start from: the process's current directory.
  std::string hostCurrentDir;
};

// The mapping without any option: C: is the host's root directory, so that a sysop who runs
// a native BBS can type host paths as well.
DriveMap DefaultDriveMap();

// Adds the mapping "X=DIR" (X a drive letter in either case, DIR an existing directory).
// Returns false with a message in `error` when the text is not such a mapping or X is
// mapped already.
bool AddDriveMapping(DriveMap& drives, std::string_view mapping, std::string& error);

// True for a byte that DOS allows in a file or directory name: no separator, wildcard,
// redirection, space or control character (a dot is part of the 8.3 form, not of a name).
bool IsDosNameChar(char ch);

// True for a name DOS opens as a device whatever its extension ("CON", "COM5.BAT", "NUL").
bool IsDosDeviceName(std::string_view name);

// True for a file or directory name that a DOS shell and the BBS take as typed: 1 to 8
// characters, optionally a dot and 1 to 3 more, each one IsDosNameChar and plain ASCII,
// no "%" (a batch file would expand it), and no device name.
bool IsDosFileName(std::string_view name);

// The first component of absolute DOS path `absolute` that is no IsDosFileName, or "".
std::string FirstBadDosName(std::string_view absolute);

// True when `hostPath`, with every symbolic link followed, lies inside a mapped drive.
bool InsideMappedDrives(const DriveMap& drives, const std::string& hostPath);

// The host path behind `dosPath`. Returns 0, or kPathNotFound when the path lies on a drive
// that does not exist (or is relative while the current directory lies on no drive).
int MapDosPath(const DriveMap& drives, std::string_view dosPath, std::string& hostPath);

// `dosPath` in absolute DOS form: drive letter (as typed, or upper case when the path has
// none), colon, backslash and the components separated by backslashes, with "." and ".."
// applied ("/srv/bbs/trivia" on C: is "C:\srv\bbs\trivia", a drive's root is "C:\").
// Components keep the case they are typed in; those of the current directory come from
// the host. The drive need not exist. False when the path is relative and the current
// directory lies on no drive, or when a component holds a byte DOS names cannot hold.
bool AbsoluteDosPath(const DriveMap& drives, std::string_view dosPath, std::string& absolute);

// True when `dosPath` names a directory that exists and could be made current. Nothing
// changes the process's current directory. A directory that a symbolic link takes outside
// the mapped drives does not count as one.
bool DosDirectoryExists(const DriveMap& drives, std::string_view dosPath);

// Replaces the file `dosPath` (its directory must exist) with `bytes` through a temporary
// file in the same directory; an existing file whose name differs only in case is the one
// replaced, and a symbolic link stays a link to the file it points to, which is replaced.
// Nothing is written outside the mapped drives: that is kAccessDenied. Returns a DOS-style
// error number.
int ReplaceDosFile(const DriveMap& drives, std::string_view dosPath, std::string_view bytes);

// True when both DOS paths lead to one existing host directory (drive mappings may nest).
bool SameDosDirectory(const DriveMap& drives, std::string_view a, std::string_view b);

// Copies the file `dosPath`, when there is one, to `backupName` in the same directory,
// replacing an older backup through a temporary file. Nothing to copy is success.
int BackUpDosFile(const DriveMap& drives, std::string_view dosPath, std::string_view backupName);

}  // namespace qz

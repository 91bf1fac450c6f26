#include "installer/dos_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/dos_files.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

constexpr int kNoDrive = -1;
constexpr int kDriveC = 'C' - 'A';

bool IsSeparator(char ch) {
  return ch == '\\' || ch == '/';
}
bool IsAsciiLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}
int DriveIndex(char letter) {
  return (letter & ~0x20) - 'A';
}

// A host directory in one spelling, so that the current directory can be found under a root.
std::string Canonical(const std::string& hostDir) {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(hostDir.empty() ? "." : hostDir, ec), ec);
  return ec ? hostDir : path.string();
}

bool IsWithin(const std::string& dir, const std::string& root) {
  if (dir.compare(0, root.size(), root) != 0) return false;
  return dir.size() == root.size() || root.back() == '/' || dir[root.size()] == '/';
}

std::vector<std::string> SplitHost(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A DOS path taken apart: its drive, the letter it is written with, and the components below
// the drive's root.
struct DosLocation {
  int drive = kNoDrive;
  char letter = 0;
  std::vector<std::string> components;
};

// Where relative DOS paths start: the drive whose directory holds the host's current
// directory (the innermost one when mappings nest) and the components below its root.
DosLocation CurrentLocation(const DriveMap& drives) {
  std::string here = Canonical(drives.hostCurrentDir);
  DosLocation location;
  std::string bestRoot;
  for (int d = 0; d < int(drives.roots.size()); ++d) {
    if (drives.roots[d].empty()) continue;
    std::string root = Canonical(drives.roots[d]);
    if (!IsWithin(here, root)) continue;
    if (location.drive != kNoDrive && root.size() <= bestRoot.size()) continue;
    location.drive = d;
    bestRoot = root;
  }
  if (location.drive != kNoDrive) location.components = SplitHost(here.substr(bestRoot.size()));
  return location;
}

// Applies the components of `rest` to `parts` as DOS does: "." stays, ".." goes up but never
// above the root, empty components (doubled separators) are skipped.
void WalkComponents(std::string_view rest, std::vector<std::string>& parts) {
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
}

// Takes `dosPath` apart. False when it is relative and the current directory lies on no drive.
bool Locate(const DriveMap& drives, std::string_view dosPath, DosLocation& where) {
  where = DosLocation{};
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
    where.drive = DriveIndex(rest[0]);
    where.letter = rest[0];
    rest.remove_prefix(2);
  }
  bool fromRoot = !rest.empty() && IsSeparator(rest[0]);
  if (fromRoot && where.drive == kNoDrive) where.drive = kDriveC;
  if (!fromRoot) {
    DosLocation here = CurrentLocation(drives);
    if (where.drive == kNoDrive) where.drive = here.drive;
    if (where.drive == kNoDrive) return false;
    // Every other drive is at its root: nothing here ever makes another directory current.
    if (where.drive == here.drive) where.components = std::move(here.components);
  }
  if (where.letter == 0) where.letter = char('A' + where.drive);
  WalkComponents(rest, where.components);
  return true;
}

// Splits a DOS file path into the directory part (with its last separator) and the name.
// False when there is no name.
bool SplitFileName(std::string_view dosPath, std::string_view& dir, std::string_view& name) {
  size_t nameStart = 0;
  for (size_t i = 0; i < dosPath.size(); ++i)
    if (IsSeparator(dosPath[i])) nameStart = i + 1;
  if (nameStart == 0 && dosPath.size() >= 2 && dosPath[1] == ':' && IsAsciiLetter(dosPath[0]))
    nameStart = 2;
  dir = dosPath.substr(0, nameStart);
  name = dosPath.substr(nameStart);
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

bool IsDosNameChar(char ch) {
  auto byte = static_cast<unsigned char>(ch);
  if (byte <= ' ' || byte == 127) return false;
  return std::string_view("\".*+,/:;<=>?[\\]|").find(ch) == std::string_view::npos;
}

bool IsDosDeviceName(std::string_view name) {
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  std::string_view base = name.substr(0, name.find('.'));
  for (std::string_view device : kDevices)
    if (EqualsIgnoreCase(base, device)) return true;
  // COM1 to COM9 and LPT1 to LPT9: DOS with more ports installed names them all.
  return base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
         (EqualsIgnoreCase(base.substr(0, 3), "COM") || EqualsIgnoreCase(base.substr(0, 3), "LPT"));
}

bool IsDosFileName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (std::string_view part : {base, extension})
    for (char ch : part)
      if (!IsDosNameChar(ch) || ch == '%' || static_cast<unsigned char>(ch) >= 0x80) return false;
  return !IsDosDeviceName(name);
}

std::string FirstBadDosName(std::string_view absolute) {
  // Past "X:", the components are separated by single backslashes.
  size_t start = absolute.size() >= 3 && absolute[1] == ':' ? 3 : 0;
  while (start < absolute.size()) {
    size_t end = absolute.find('\\', start);
    if (end == std::string_view::npos) end = absolute.size();
    std::string_view part = absolute.substr(start, end - start);
    if (!IsDosFileName(part)) return std::string(part);
    start = end + 1;
  }
  return "";
}

bool InsideMappedDrives(const DriveMap& drives, const std::string& hostPath) {
  std::string real = Canonical(hostPath);
  for (const std::string& root : drives.roots)
    if (!root.empty() && IsWithin(real, Canonical(root))) return true;
  return false;
}

DriveMap DefaultDriveMap() {
  DriveMap drives;
  drives.roots[kDriveC] = "/";
  std::error_code ec;
  drives.hostCurrentDir = fs::current_path(ec).string();
  return drives;
}

bool AddDriveMapping(DriveMap& drives, std::string_view mapping, std::string& error) {
  if (mapping.size() < 3 || !IsAsciiLetter(mapping[0]) || mapping[1] != '=') {
    error = "expected a drive letter, \"=\" and a directory (for example C=/srv/bbs), not \"" +
            std::string(mapping) + "\"";
    return false;
  }
  int drive = DriveIndex(mapping[0]);
  std::string dir(mapping.substr(2));
  std::string letter(1, char('A' + drive));
  if (!drives.roots[drive].empty()) {
    error = "drive " + letter + ": is mapped twice";
    return false;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "drive " + letter + ": " + dir + " is not a directory";
    return false;
  }
  drives.roots[drive] = Canonical(dir);
  return true;
}

int MapDosPath(const DriveMap& drives, std::string_view dosPath, std::string& hostPath) {
  hostPath.clear();
  DosLocation where;
  if (!Locate(drives, dosPath, where) || drives.roots[where.drive].empty()) return kPathNotFound;
  hostPath = drives.roots[where.drive];
  for (const std::string& part : where.components) hostPath = ResolvePath(hostPath, part);
  return kOk;
}

bool AbsoluteDosPath(const DriveMap& drives, std::string_view dosPath, std::string& absolute) {
  absolute.clear();
  DosLocation where;
  if (!Locate(drives, dosPath, where)) return false;
  absolute = {where.letter, ':', '\\'};
  bool dosNames = true;
  for (const std::string& part : where.components) {
    if (absolute.back() != '\\') absolute += '\\';
    absolute += part;
    for (char ch : part) dosNames = dosNames && (ch == '.' || IsDosNameChar(ch));
  }
  return dosNames;
}

bool DosDirectoryExists(const DriveMap& drives, std::string_view dosPath) {
  std::string hostPath;
  if (MapDosPath(drives, dosPath, hostPath) != kOk) return false;
  struct stat st {};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(hostPath.c_str(), X_OK) == 0 && InsideMappedDrives(drives, hostPath);
}

int ReplaceDosFile(const DriveMap& drives, std::string_view dosPath, std::string_view bytes) {
  std::string_view dir, name;
  if (!SplitFileName(dosPath, dir, name)) return kPathNotFound;
  std::string hostDir;
  if (int rc = MapDosPath(drives, dir, hostDir)) return rc;
  std::string targetDir, targetName;
  if (int rc = ResolveReplaceTarget(hostDir, std::string(name), targetDir, targetName)) return rc;
  if (!InsideMappedDrives(drives, targetDir)) return kAccessDenied;
  return ReplaceFileBytes(targetDir, targetName, bytes);
}

bool SameDosDirectory(const DriveMap& drives, std::string_view a, std::string_view b) {
  std::string hostA, hostB;
  if (MapDosPath(drives, a, hostA) != kOk || MapDosPath(drives, b, hostB) != kOk) return false;
  struct stat stA {};
  struct stat stB {};
  if (::stat(hostA.c_str(), &stA) != 0 || ::stat(hostB.c_str(), &stB) != 0) return false;
  return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

int BackUpDosFile(const DriveMap& drives, std::string_view dosPath, std::string_view backupName) {
  std::string_view dir, name;
  if (!SplitFileName(dosPath, dir, name)) return kPathNotFound;
  std::string hostDir;
  if (int rc = MapDosPath(drives, dir, hostDir)) return rc;
  if (!InsideMappedDrives(drives, hostDir)) return kAccessDenied;
  // Only a file is ever replaced; whatever else stands under the name is left to fail there.
  struct stat st {};
  if (::stat(ResolvePath(hostDir, std::string(name)).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return kOk;
  std::string bytes;  // the installer's files are a few hundred bytes
  if (int rc = ReadFileBytes(hostDir, std::string(name), bytes)) return rc;
  return ReplaceFileBytes(hostDir, std::string(backupName), bytes);
}

}  // namespace qz

/*
 * Turns DOS paths into host paths through a table of drive roots. A path is split into drive,
 * leading separator and components; a relative one starts from the host's current directory,
 * located under the innermost mapped root. The components are applied as text first and then
 * matched on disk one by one. The directory test and the file replacement both go through this
 * mapping, so they agree on drives and on stopping at a drive's root.
 */
#include "common/dos_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/dos_files.h"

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
// Clearing bit 0x20 makes an ASCII letter a capital, so 'c' and 'C' both give 2. Callers check
// IsAsciiLetter first; another character would give a meaningless index.
int DriveIndex(char letter) {
  return (letter & ~0x20) - 'A';
}

// A host directory in one spelling, so that the current directory can be found under a root.
std::string Canonical(const std::string& hostDir) {
  std::error_code ec;
  // weakly_canonical resolves links in the part that exists and keeps a missing tail, so a
  // directory need not exist to be compared.
  fs::path path = fs::weakly_canonical(fs::absolute(hostDir.empty() ? "." : hostDir, ec), ec);
  return ec ? hostDir : path.string();
}

// A bare prefix test would put /srv/bbs2 inside /srv/bbs, so a slash must follow the root unless
// the root ends in one. `root` must not be empty.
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

// Where relative DOS paths start: the drive whose directory holds the host's current
// directory (the innermost one when mappings nest) and the components below its root.
struct DosLocation {
  int drive = kNoDrive;
  std::vector<std::string> components;
};

DosLocation CurrentLocation(const DriveMap& drives) {
  std::string here = Canonical(drives.hostCurrentDir);
  DosLocation location;
  std::string bestRoot;
  for (int d = 0; d < int(drives.roots.size()); ++d) {
    if (drives.roots[d].empty()) continue;
    std::string root = Canonical(drives.roots[d]);
    if (!IsWithin(here, root)) continue;
    // All roots that get here are prefixes of the same path, so the longer one is the inner one.
    // Of two equal roots the lower drive letter stays.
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
    // This works on the text alone: ".." removes the component before it, whether or not that
    // exists on disk. Starting from A, "..\B\.\C" leaves B and C.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
}

}  // namespace

DriveMap DefaultDriveMap() {
  DriveMap drives;
  drives.roots[kDriveC] = "/";
  std::error_code ec;
  // If the current directory cannot be read this stays empty, which Canonical takes as ".".
  drives.hostCurrentDir = fs::current_path(ec).string();
  return drives;
}

// On failure `error` is set and the map is unchanged. The shortest mapping is three characters:
// letter, "=" and one character of directory.
bool AddDriveMapping(DriveMap& drives, std::string_view mapping, std::string& error) {
  if (mapping.size() < 3 || !IsAsciiLetter(mapping[0]) || mapping[1] != '=') {
    error = "expected a drive letter, \"=\" and a directory (for example C=/srv/bbs), not \"" +
            std::string(mapping) + "\"";
    return false;
  }
  int drive = DriveIndex(mapping[0]);
  std::string dir(mapping.substr(2));
  std::string letter(1, char('A' + drive));
  // The C: that DefaultDriveMap sets counts as mapped, so mapping C on top of it is refused here.
  if (!drives.roots[drive].empty()) {
    error = "drive " + letter + ": is mapped twice";
    return false;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "drive " + letter + ": " + dir + " is not a directory";
    return false;
  }
  // Stored in canonical form, so a mapping given as a relative directory keeps its meaning if the
  // current directory changes.
  drives.roots[drive] = Canonical(dir);
  return true;
}

// `hostPath` stays empty on failure. Success does not mean that the path exists: a component
// without a match on disk is kept as it was typed.
int MapDosPath(const DriveMap& drives, std::string_view dosPath, std::string& hostPath) {
  hostPath.clear();
  int drive = kNoDrive;
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
    drive = DriveIndex(rest[0]);
    rest.remove_prefix(2);
  }
  bool fromRoot = !rest.empty() && IsSeparator(rest[0]);
  std::vector<std::string> parts;
  // A rooted path without a letter means drive C, even when the current directory lies on another
  // mapped drive.
  if (fromRoot && drive == kNoDrive) drive = kDriveC;
  if (!fromRoot) {
    DosLocation here = CurrentLocation(drives);
    if (drive == kNoDrive) drive = here.drive;
    if (drive == kNoDrive) return kPathNotFound;
    // Every other drive is at its root: nothing here ever makes another directory current.
    if (drive == here.drive) parts = std::move(here.components);
  }
  if (drives.roots[drive].empty()) return kPathNotFound;
  WalkComponents(rest, parts);
  hostPath = drives.roots[drive];
  // Each step needs the host spelling of the directory before it, because the case-blind match
  // looks inside that directory.
  for (const std::string& part : parts) hostPath = ResolvePath(hostPath, part);
  return kOk;
}

bool DosDirectoryExists(const DriveMap& drives, std::string_view dosPath) {
  std::string hostPath;
  if (MapDosPath(drives, dosPath, hostPath) != kOk) return false;
  struct stat st {};
  // A directory that this process may not enter counts as missing.
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(hostPath.c_str(), X_OK) == 0;
}

int ReplaceDosFile(const DriveMap& drives, std::string_view dosPath, std::string_view bytes) {
  size_t nameStart = 0;
  for (size_t i = 0; i < dosPath.size(); ++i)
    if (IsSeparator(dosPath[i])) nameStart = i + 1;
  // "C:X.DAT" has no separator, so its name starts after the colon and "C:" alone is mapped as the
  // directory.
  if (nameStart == 0 && dosPath.size() >= 2 && dosPath[1] == ':' && IsAsciiLetter(dosPath[0]))
    nameStart = 2;
  std::string_view name = dosPath.substr(nameStart);
  if (name.empty() || name == "." || name == "..") return kPathNotFound;
  std::string hostDir;
  // The directory part keeps its last separator: for "\X.DAT" it is "\", the root, where an empty
  // string would mean the current directory.
  if (int rc = MapDosPath(drives, dosPath.substr(0, nameStart), hostDir)) return rc;
  return ReplaceFileBytes(hostDir, std::string(name), bytes);
}

}  // namespace qz

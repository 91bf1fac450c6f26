/*
 * Turns the host paths of the written files into lines of text for the sysop. InstallationNotes
 * lists the paths in the order given and asks DriveHolding for the drive behind each. It then adds
 * the mount lines once per drive found, in letter order.
 */
#include "installer/installation_notes.h"

#include <algorithm>

namespace qz {

namespace {

// Compares text only, so both paths must be spelled alike. An empty root, a drive that does not
// exist, holds nothing.
bool Holds(const std::string& root, const std::string& path) {
  if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
  // "/srv/c" holds "/srv/c/X" but not "/srv/cc/X".
  return root.back() == '/' || path.size() == root.size() || path[root.size()] == '/';
}

// A directory with blanks in it is quoted, as both emulators' command lines need.
std::string Quoted(const std::string& dir) {
  return dir.find(' ') == std::string::npos ? dir : "\"" + dir + "\"";
}

}  // namespace

int DriveHolding(const DriveMap& drives, const std::string& hostPath) {
  int best = -1;
  // With C: on "/" and D: on "/srv/bbs", both hold "/srv/bbs/X.BAT" and D: wins by its longer
  // root. Of two equal roots the lower letter stays.
  for (int drive = 0; drive < int(drives.roots.size()); ++drive) {
    const std::string& root = drives.roots[drive];
    if (Holds(root, hostPath) && (best < 0 || root.size() > drives.roots[best].size()))
      best = drive;
  }
  return best;
}

std::vector<std::string> InstallationNotes(const DriveMap& drives,
                                           const std::vector<std::string>& hostPaths) {
  if (hostPaths.empty()) return {};
  std::vector<std::string> notes = {"Files written:"};
  std::vector<int> used;
  for (const std::string& path : hostPaths) {
    notes.push_back("  " + path);
    // A path that lies on no drive is still listed but adds no mount lines.
    int drive = DriveHolding(drives, path);
    if (drive >= 0 && std::find(used.begin(), used.end(), drive) == used.end())
      used.push_back(drive);
  }
  std::sort(used.begin(), used.end());
  for (int drive : used) {
    std::string letter(1, char('A' + drive));
    const std::string& root = drives.roots[drive];
    notes.push_back("Drive " + letter + ": is " + root + "; to mount it in a DOS emulator:");
    // dosemu reaches host directories through its linux\fs redirector.
    notes.push_back("  dosemu:  lredir " + letter + ": " + Quoted("linux\\fs" + root));
    notes.push_back("  DOSBox:  mount " + letter + " " + Quoted(root));
  }
  return notes;
}

}  // namespace qz

#include "editor/save_check.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "editor/saving.h"
#include "editor/screens.h"
#include "platform/dos_files.h"

namespace qz {

namespace {

constexpr int kInsideLeft = 3;
constexpr int kInsideWidth = 76;

// Whether the editor, as the user it runs as, may write `path`; errno says why not.
bool MayWrite(const std::string& path, int& error) {
  error = CheckWriteAccess(path);
  return error == 0;
}

// `place` is "in this directory" or "for NAME"; `subject` names the same thing as a noun.
std::string Reason(const std::string& place, const std::string& subject, int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "no write permission " + place;
    case EROFS:
      return subject + " is on a read-only disk";
    default:
      return subject + " cannot be written (error " + std::to_string(DosNumberOfErrno(error)) + ")";
  }
}

}  // namespace

std::string SaveObstacle(const EditorState& s) {
  int error = 0;
  if (!MayWrite(DirOf(s.dir), error)) return Reason("in this directory", "this directory", error);
  // A directory that cannot be read cannot be locked, and is never written unlocked.
  if (!s.door.Locked() && CheckReadAccess(DirOf(s.dir)) != 0)
    return "this directory cannot be read";
  if (!MayWrite(ResolvePath(s.dir, s.dataFileName), error))
    return Reason("for " + s.dataFileName, s.dataFileName, error);
  if (EqualsIgnoreCase(s.dataFileName, kRegularFile)) {
    std::string players = ResolveName(s.dir, kPlayerFile);
    // Without a player file there are no players, and the save writes the questions alone.
    if (!MayWrite(ResolvePath(s.dir, players), error) && error != ENOENT)
      return Reason("for " + players, players, error);
  }
  return "";
}

bool AskToBrowseReadOnly(EditorState& s, const std::string& obstacle,
                         std::vector<std::string>& afterword) {
  Console& con = s.console;
  std::string line = "Cannot save: " + obstacle + ". Browse read-only? (Y/N)";
  if (int(line.size()) > kInsideWidth) line = "Cannot save: " + obstacle + ". Browse? (Y/N)";
  const int column = kInsideLeft + std::max(0, kInsideWidth - int(line.size())) / 2;
  con.SetAttr(kAttrPromptRed);
  con.WriteAt(column, kMessageRow, line);
  const bool browse = ReadYesNo(con);
  con.SetAttr(kAttrField);
  con.WriteAt(column, kMessageRow, std::string(line.size(), ' '));
  if (!browse) {
    afterword.push_back("Cannot save: " + obstacle + ". Nothing was changed.");
    return false;
  }
  s.readOnly = true;
  return true;
}

}  // namespace qz

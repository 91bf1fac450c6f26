#include "installer/file_generation.h"

#include <string>

#include "common/dos_files.h"
#include "common/run_stop.h"
#include "door/question_file.h"

namespace qz {

namespace {

class TextLines {
 public:
  void Add(std::string_view text) {
    bytes_ += text;
    bytes_ += "\r\n";
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

void AddPathLines(TextLines& lines, const std::string& path) {
  lines.Add(path.substr(0, std::min<size_t>(3, path.size())));
  lines.Add("CD\\" + (path.size() > 3 ? path.substr(3) : std::string()));
}

// `dir` and `name` with one backslash between them: a drive's root already ends in one.
std::string JoinDosPath(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

void WriteFile(InstallerState& s, const std::string& dosPath, const std::string& bytes) {
  std::string fileName = dosPath.substr(dosPath.rfind('\\') + 1);
  std::string keeping = "keeping " + dosPath + " as " + BackupName(fileName);
  Must(BackUpDosFile(s.drives, dosPath, BackupName(fileName)), keeping.c_str());
  std::string where = "writing " + dosPath;
  Must(ReplaceDosFile(s.drives, dosPath, bytes), where.c_str());
  // The file just written maps, so the path is there for the notes after the run.
  std::string host;
  if (MapDosPath(s.drives, dosPath, host) == kOk) s.hostFilesWritten.push_back(host);
}

// The configuration files already in the door directory whose lines after the ninth a new
// one keeps: its own earlier version first, then the single-node file, then the lowest node's.
std::vector<std::string> EarlierConfigNames(const SetupAnswers& a, int node) {
  std::string own = DoorConfigFileName(node, a.nodeCount);
  std::vector<std::string> names = {own};
  if (own != "QZRILL.CFG") names.push_back("QZRILL.CFG");
  return names;
}

// The sysop's category names (and any lines after them) from the configuration file the
// door directory has already; "" when there is none to keep.
std::string EarlierCategoryLines(InstallerState& s, int node) {
  std::string hostDir;
  if (MapDosPath(s.drives, s.answers.doorDir, hostDir) != kOk) return "";
  std::vector<std::string> names = EarlierConfigNames(s.answers, node);
  for (const NumberedConfigFile& numbered : FindNumberedConfigFiles(hostDir))
    names.push_back(numbered.name);
  for (const std::string& name : names) {
    std::string bytes;
    if (ReadFileBytes(hostDir, name, bytes) != kOk) continue;
    std::string tail = LinesAfterHeader(bytes);
    if (!tail.empty()) return tail;
  }
  return "";
}

// Writes every node's configuration file; true when the category names of an earlier
// installation were kept in them.
bool WriteDoorConfigs(InstallerState& s) {
  const SetupAnswers& a = s.answers;
  // Read before anything is written: a file this run writes is no earlier installation.
  std::vector<std::string> earlier(size_t(a.nodeCount) + 1);
  for (int node = 1; node <= a.nodeCount; ++node)
    earlier[size_t(node)] = EarlierCategoryLines(s, node);
  bool kept = false;
  for (int node = 1; node <= a.nodeCount; ++node) {
    std::string bytes = FormatNodeConfig(a, node);
    if (const std::string& tail = earlier[size_t(node)]; !tail.empty()) {
      bytes = bytes.substr(0, bytes.size() - LinesAfterHeader(bytes).size()) + tail;
      kept = true;
    }
    WriteFile(s, DoorConfigPath(a, node), bytes);
  }
  return kept;
}

void WriteDoorBatch(InstallerState& s) {
  WriteFile(s, DoorBatchPath(s.answers), FormatDoorBatch(s.answers));
}

// The drop file `node` reads: "DORINFO1.DEF", "DORINFO<node>.DEF" or "DOOR.SYS".
std::string DropFileName(DropFileType type, int node) {
  if (type == DropFileType::kDoorSys) return "DOOR.SYS";
  return "DORINFO" + std::to_string(type == DropFileType::kDorinfoPerNode ? node : 1) + ".DEF";
}

}  // namespace

std::string LinesAfterHeader(std::string_view fileBytes) {
  // Read as the editor reads it: CR ends a line, a LF after it belongs to it, ^Z ends the file.
  std::string_view bytes = fileBytes.substr(0, fileBytes.find('\x1A'));
  size_t pos = 0;
  for (int line = 0; line < kConfigHeaderLines; ++line) {
    size_t end = bytes.find('\r', pos);
    if (end == std::string_view::npos) return "";
    pos = end + 1;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  std::string tail(bytes.substr(pos));
  if (tail.empty()) return "";
  if (tail.back() == '\r') tail += '\n';
  if (tail.size() < 2 || tail.compare(tail.size() - 2, 2, "\r\n") != 0) tail += "\r\n";
  // Every category name has its line, empty where the file had none.
  int lines = 0;
  for (char ch : tail) lines += ch == '\r';
  for (; lines < kCategoryCount; ++lines) tail += "\r\n";
  return tail;
}

std::string DoorConfigPath(const SetupAnswers& answers, int node) {
  return JoinDosPath(answers.doorDir, DoorConfigFileName(node, answers.nodeCount));
}

std::string DoorBatchPath(const SetupAnswers& answers) {
  return JoinDosPath(answers.bbsDir, answers.batchName + ".BAT");
}

std::string BackupName(const std::string& fileName) {
  return fileName.substr(0, fileName.rfind('.')) + ".BAK";
}

std::string FormatNodeConfig(const SetupAnswers& a, int node) {
  bool numbered = a.dropFile == DropFileType::kDorinfoPerNode;
  // A single node's drop file lives in the BBS directory.
  const std::string& nodeDir = a.nodeCount == 1 ? a.bbsDir : a.nodePaths[node];
  DoorConfig config;
  config.dropFileDir = numbered ? a.bbsDir : nodeDir;
  // The writer adds the backslash, which a drive's root (C:\) already has.
  if (!config.dropFileDir.empty() && config.dropFileDir.back() == '\\')
    config.dropFileDir.pop_back();
  config.dropFileName = DropFileName(a.dropFile, node);
  config.gamesPerDay = a.gamesPerDay;
  config.minutesAllowed = a.minutesAllowed;
  config.sysopName = a.sysopName;
  config.bbsName = a.bbsName;
  config.ansiScoresPath = a.ansiScoresPath;
  config.asciiScoresPath = a.asciiScoresPath;
  config.categories = a.categories;
  return FormatDoorConfig(config);
}

std::string FormatDoorBatch(const SetupAnswers& a) {
  TextLines lines;
  lines.Add("@ECHO OFF");
  lines.Add("REM   BATCH FILE FOR Quizzarillovanta DOOR");
  AddPathLines(lines, a.doorDir);
  if (a.nodeCount <= 1) {
    lines.Add("Trivia");
    AddPathLines(lines, a.bbsDir);
    return lines.Bytes();
  }
  for (int node = 1; node <= a.nodeCount; ++node) {
    std::string j = std::to_string(node);
    lines.Add("if %1 == " + j + " Goto Node" + j);
  }
  lines.Add("Goto End");
  for (int node = 1; node <= a.nodeCount; ++node) {
    std::string j = std::to_string(node);
    lines.Add(":Node" + j);
    lines.Add("Trivia " + j);
    AddPathLines(lines, a.nodePaths[node]);
    if (node < a.nodeCount) lines.Add("Goto End");
  }
  lines.Add(":End");
  return lines.Bytes();
}

void WriteInstallation(InstallerState& s) {
  Console& con = s.console;
  for (int i = 0; i < 8; ++i) con.NewLine();
  con.WriteSpaces(9);
  con.Write("Now creating  Trivia Config and Batch Files........");
  con.NewLine();
  con.Delay(500);
  bool kept = WriteDoorConfigs(s);
  con.WriteSpaces(9);
  // The names already stand in every configuration file just written.
  con.Write(kept ? "Keeping the Category Names Already Set....."
                 : "Setting Categories to Default Values.......");
  WriteDoorBatch(s);
  con.Write("Done.");
  con.NewLine();
  con.WriteSpaces(24);
  con.Write("<Press Any Key to Exit>");
  con.WaitAnyKey();
}

}  // namespace qz

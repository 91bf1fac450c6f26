#include "installer/file_generation.h"

#include <string>

#include "door/question_file.h"
#include "installer/file_writing.h"
#include "platform/dos_files.h"
#include "platform/exit_codes.h"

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

// The configuration files already in the door directory whose lines after the ninth a new
// one keeps: its own earlier version first, then the single-node file, then the lowest node's.
std::vector<std::string> EarlierConfigNames(const SetupAnswers& a, int node) {
  std::string own = DoorConfigFileName(node, a.nodeCount);
  std::string single = DoorConfigFileName(1, 1);
  std::vector<std::string> names = {own};
  if (own != single) names.push_back(single);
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
    if (!ReadRegularFile(hostDir, name, bytes)) continue;
    std::string tail = LinesAfterHeader(bytes);
    if (!tail.empty()) return tail;
  }
  return "";
}

// The files of one run, looked at and read before the first one is written.
struct InstallationPlan {
  std::vector<PlannedFile> configs;  // node 1 first
  std::vector<std::string> configBytes;
  // The category names of an earlier installation stand in the configuration files.
  bool keptNames = false;
  PlannedFile batch;
};

InstallationPlan PlanInstallation(InstallerState& s) {
  const SetupAnswers& a = s.answers;
  InstallationPlan plan;
  for (int node = 1; node <= a.nodeCount; ++node)
    plan.configs.push_back(PlanFile(s.drives, DoorConfigPath(a, node),
                                    BackupName(DoorConfigFileName(node, a.nodeCount))));
  plan.batch = PlanFile(s.drives, DoorBatchPath(a), BackupName(a.batchName + ".BAT"));
  for (int node = 1; node <= a.nodeCount; ++node) {
    std::string bytes = FormatNodeConfig(a, node);
    if (std::string tail = EarlierCategoryLines(s, node); !tail.empty()) {
      bytes = bytes.substr(0, bytes.size() - LinesAfterHeader(bytes).size()) + tail;
      plan.keptNames = true;
    }
    plan.configBytes.push_back(bytes);
  }
  return plan;
}

// Opens the door directory for writing, as QZM and qztool do, so that no other program
// changes the door while its configuration files are written: true when the lock is held.
// A directory this user cannot write is not locked; writing there fails as it would.
bool OpenDoorDirectory(InstallerState& s, DoorWriter& door) {
  std::string hostDir;
  Must(MapDosPath(s.drives, s.answers.doorDir, hostDir), "writing " + DoorConfigPath(s.answers, 1));
  DoorOpening opening = door.Open(hostDir, {"install", {}});
  switch (opening.result) {
    case DoorOpening::kOpen:
      return true;
    case DoorOpening::kUnwritable:
      return false;
    case DoorOpening::kHeld: {
      ProgramStop stop;
      stop.exitCode = kExitLockHeld;
      stop.message = DoorConfigPath(s.answers, 1) +
                     " not written: the door directory is in use by " +
                     DescribeHolder(opening.holder) + ". Nothing was written.";
      throw stop;
    }
    case DoorOpening::kRecoveryPending:  // never: the installer changes no question file
    case DoorOpening::kFailed:
      break;
  }
  Must(opening.error);
  return false;
}

// The drop file `node` reads: "DORINFO1.DEF", "DORINFO<node>.DEF" or "DOOR.SYS".
std::string DropFileName(DropFileType type, int node) {
  if (type == DropFileType::kDoorSys) return "DOOR.SYS";
  return "DORINFO" + std::to_string(type == DropFileType::kDorinfoPerNode ? node : 1) + ".DEF";
}

}  // namespace

std::string LinesAfterHeader(std::string_view fileBytes) {
  // The door reads CR LF lines, but a sysop's editor may have left LF or CR alone: each of
  // the three ends a line here, so that the names are kept and written back with CR LF.
  ConfigLineReader reader(fileBytes, {.lfEndsLine = true});
  for (int line = 0; line < kConfigHeaderLines; ++line) {
    LineEnd end = LineEnd::kNone;
    reader.Next(&end);
    if (end == LineEnd::kNone) return "";
  }
  std::string tail;
  int lines = 0;
  for (; !reader.AtEnd(); ++lines) tail.append(reader.Next()).append("\r\n");
  // Every category name has its line, empty where the file had none.
  if (lines == 0) return "";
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
  DoorWriter door;
  const bool locked = OpenDoorDirectory(s, door);
  InstallationPlan plan = PlanInstallation(s);
  for (size_t i = 0; i < plan.configs.size(); ++i)
    WritePlannedFile(s.drives, plan.configs[i], plan.configBytes[i], locked ? &door : nullptr,
                     s.hostFilesWritten);
  con.WriteSpaces(9);
  // The names already stand in every configuration file just written.
  con.Write(plan.keptNames ? "Keeping the Category Names Already Set....."
                           : "Setting Categories to Default Values.......");
  WritePlannedFile(s.drives, plan.batch, FormatDoorBatch(s.answers), nullptr, s.hostFilesWritten);
  door.Close();  // the lock goes before the wait for a key
  con.Write("Done.");
  con.NewLine();
  con.WriteSpaces(24);
  con.Write("<Press Any Key to Exit>");
  con.WaitAnyKey();
}

}  // namespace qz

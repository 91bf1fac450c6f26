// Everything one run of the installer knows, in one place, so that every step can be started
// fresh in a test.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "installer/dos_paths.h"
#include "term/console.h"

namespace qz {

constexpr int kMaxNodes = 4;

// The drop file the BBS writes, in the order the questionnaire offers them.
enum class DropFileType {
  kDorinfo1,        // "DORINFO1.DEF" for every node
  kDorinfoPerNode,  // "DORINFO" + the node number + ".DEF", all in the BBS directory
  kDoorSys,         // "DOOR.SYS"
};

// The operator's answers. Texts are cut to their capacity by the line input that reads them.
struct SetupAnswers {
  std::string gamesPerDay;     // 8, as typed
  std::string minutesAllowed;  // 8, as typed
  int nodeCount = 0;
  std::array<std::string, kMaxNodes + 1> nodePaths;  // index 1..4, absolute DOS paths (80);
                                                     // asked only with more than one node
  DropFileType dropFile = DropFileType::kDorinfo1;
  std::string doorDir;          // 56, absolute DOS path
  std::string bbsDir;           // 56, absolute DOS path
  std::string batchName;        // 14
  std::string bbsName;          // 72
  std::string sysopName;        // 72
  std::string ansiScoresPath;   // 80
  std::string asciiScoresPath;  // 80
  CategoryNames categories;
};

struct InstallerState {
  InstallerState(Console& con, const DriveMap& driveMap) : console(con), drives(driveMap) {}

  Console& console;
  const DriveMap& drives;
  SetupAnswers answers;
  // The host path of every file written, in the order written.
  std::vector<std::string> hostFilesWritten;
};

}  // namespace qz

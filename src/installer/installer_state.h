// Everything one run of the installer knows, in one place, so that every step can be started
// fresh in a test.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/door_config.h"
#include "common/dos_paths.h"

namespace qz {

constexpr int kMaxNodes = 4;

// The key that decided the last step.
constexpr uint8_t kNothingDecided = ' ';
constexpr uint8_t kDiscardKey = 'D';
constexpr uint8_t kRecordKey = 'R';

// The value the drop-file question stores for the numbered files: the writer adds the node
// number and ".DEF".
inline constexpr const char* kNumberedDropFile = "DORINFO";

// The operator's answers. Texts are cut to their capacity by the line input that reads them.
struct SetupAnswers {
  std::string gamesPerDay;     // 8, as typed
  std::string minutesAllowed;  // 8, as typed
  int nodeCount = 0;
  std::array<std::string, kMaxNodes + 1> nodePaths;  // index 1..4, absolute DOS paths (80)
  std::string dropFileName;                          // "DORINFO1.DEF", "DORINFO" or "DOOR.SYS"
  std::string doorDir;                               // 56, absolute DOS path
  std::string bbsDir;                                // 56, absolute DOS path
  std::string batchName;                             // 14
  std::string bbsName;                               // 72
  std::string sysopName;                             // 72
  std::string ansiScoresPath;                        // 80
  std::string asciiScoresPath;                       // 80
  CategoryNames categories;
};

struct InstallerState {
  InstallerState(Console& con, const DriveMap& driveMap) : console(con), drives(driveMap) {}

  Console& console;
  const DriveMap& drives;
  uint8_t lastKey = kNothingDecided;
  SetupAnswers answers;
  // The host path of every file written, in the order written.
  std::vector<std::string> hostFilesWritten;
};

// Draws the welcome screen below the cursor of a screen cleared in white on blue and waits
// for ENTER or ESC, which it leaves in lastKey.
void ShowWelcome(InstallerState& s);

// Asks the twelve questions; leaves "D" in lastKey (discarded, screen cleared) or "R"
// (recorded and the files written).
void RunQuestionnaire(InstallerState& s);

struct DirectoryTest {
  bool exists = false;
  // The directory exists, but its absolute form does not fit the answer's capacity.
  bool tooLong = false;
  // The absolute DOS path tested; the typed path without one trailing backslash when it
  // has no absolute form.
  std::string testedPath;
};
// Tests a typed directory answer in the absolute form in which it is stored; an empty
// answer does not exist.
DirectoryTest TestDirectory(const DriveMap& drives, const std::string& typed, size_t capacity);

// Why `name` cannot be the batch file's name, as the one row that says so; empty when it
// can. It must be a plain DOS file name whose backup does not take a door file's.
std::string BatchNameProblem(const DriveMap& drives, const SetupAnswers& answers,
                             const std::string& name);

// Writes the configuration files and the batch file from the answers, with the progress
// rows and the final key wait.
void WriteInstallation(InstallerState& s);

// The DOS names of the files written, as the summary shows them.
std::string DoorConfigPath(const SetupAnswers& answers, int node);
std::string DoorBatchPath(const SetupAnswers& answers);
// The name under which a replaced file is kept: "QZRILL1.CFG" is kept as "QZRILL1.BAK".
std::string BackupName(const std::string& fileName);

// The file contents: one configuration file for `node`, and the batch file.
std::string FormatNodeConfig(const SetupAnswers& answers, int node);
std::string FormatDoorBatch(const SetupAnswers& answers);

}  // namespace qz

// The setup questionnaire, and the checks on its directory and batch file answers.
#pragma once

#include <string>

#include "installer/dos_paths.h"
#include "installer/installer_state.h"

namespace qz {

// How the operator ended the questionnaire.
enum class SetupChoice { kRecord, kDiscard };

// Asks the twelve questions into `s.answers`. On R the files are written; on D nothing is.
// Either way the screen is cleared.
SetupChoice RunQuestionnaire(InstallerState& s);

struct DirectoryTest {
  bool exists = false;
  // The answer, or the absolute form of an existing directory, does not fit the answer's
  // capacity.
  bool tooLong = false;
  // A component that is no DOS 8.3 name (or a device's), which a DOS shell would misread.
  std::string badName;
  // The answer is a directory of the host, not a DOS path, where drives are mapped.
  bool hostPath = false;
  // The answer is a directory only by a symbolic link that leads outside the mapped drives,
  // where the BBS could not follow it.
  bool outsideDrives = false;
  // The absolute DOS path tested; the typed path without one trailing backslash when it
  // has no absolute form.
  std::string testedPath;
};
// Tests a typed directory answer in the absolute form in which it is stored; an empty
// answer does not exist. `typed` may be one character longer than `capacity`, so that an
// answer cut by the line input is refused rather than taken as a shorter path.
DirectoryTest TestDirectory(const DriveMap& drives, const std::string& typed, size_t capacity);

// Why `name` cannot be the batch file's name, as the one row that says so; empty when it
// can. It must be a plain DOS file name whose backup does not take a door file's.
std::string BatchNameProblem(const DriveMap& drives, const SetupAnswers& answers,
                             const std::string& name);

}  // namespace qz

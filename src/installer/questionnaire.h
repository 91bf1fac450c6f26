// The setup questionnaire, and the checks on its directory and batch file answers.
#pragma once

#include <string>

#include "common/dos_paths.h"
#include "installer/installer_state.h"

namespace qz {

// How the operator ended the questionnaire.
enum class SetupChoice { kRecord, kDiscard };

// Asks the twelve questions into `s.answers`. On R the files are written; on D nothing is.
// Either way the screen is cleared.
SetupChoice RunQuestionnaire(InstallerState& s);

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

}  // namespace qz

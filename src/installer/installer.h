// The installer as a whole run: welcome screen, setup questionnaire, and the configuration
// and batch files written from the answers.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"
#include "common/dos_paths.h"

namespace qz {

struct InstallerOptions {
  // Where the DOS paths the operator types land on the host.
  DriveMap drives = DefaultDriveMap();
};

enum class ArgsVerdict { kRun, kHelp, kError };

// Reads the command line (without the program name) into `options`; on kError, `error`
// says what was wrong.
ArgsVerdict ParseInstallerArgs(const std::vector<std::string>& args, InstallerOptions& options,
                               std::string& error);
std::string InstallerUsage();
std::string InstallerHelp();

// Runs the installer on `console`. Every failure ends up in the outcome; nothing is thrown.
// The welcome screen left with ESC is part of the afterword, so it stays readable.
ProgramOutcome RunInstaller(Console& console, const InstallerOptions& options);

}  // namespace qz

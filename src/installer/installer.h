// The installer as a whole run: welcome screen, setup questionnaire, and the configuration
// and batch files written from the answers.
#pragma once

#include <string>
#include <vector>

#include "installer/dos_paths.h"
#include "term/command_line.h"
#include "term/console.h"
#include "term/terminal_options.h"

namespace qz {

struct InstallerOptions {
  // Where the DOS paths the operator types land on the host.
  DriveMap drives = DefaultDriveMap();
  TerminalOptions terminal;
};

// Reads the command line (without the program name) into `options`; on kError, `error`
// says what was wrong.
ArgsVerdict ParseInstallerArgs(const std::vector<std::string>& args, InstallerOptions& options,
                               std::string& error);
// The usage line and the help text, naming the program as `program`.
std::string InstallerUsage(const std::string& program);
std::string InstallerHelp(const std::string& program);

// Runs the installer on `console`. Every failure ends up in the outcome; nothing is thrown.
// The welcome screen left with ESC is part of the afterword, so it stays readable.
ProgramOutcome RunInstaller(Console& console, const InstallerOptions& options);

}  // namespace qz

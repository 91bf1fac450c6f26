// qztool: the door's files from the command line, for scripts, BBS events and bulk work.
//
// Each subcommand is registered by one Add...Command function and works through the same
// library code as the editor: the question file reader, the category name reader, the
// DOS-style name matching and the replacement of files through a temporary one.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/door_config.h"
#include "common/door_lock.h"
#include "common/process.h"
#include "common/question_file.h"

namespace CLI {
class App;
}

namespace qz {

enum ToolExit : int {
  kToolOk = 0,
  kToolFindings = 1,  // check found defects
  kToolFailed = 2,    // bad input, a file that cannot be read or written, a bad command line
  kToolLocked = 3,    // another program is changing the door's files
  kToolStoppedBySignal = 128,  // plus the signal's number, as a shell reports it
};

// Everything one run needs, passed to every subcommand.
struct ToolRun {
  std::string dir = ".";     // the door directory (-C)
  std::string configNumber;  // -c N: QZRILL<N>.CFG as the editor reads it
  bool configNumberGiven = false;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  int exitCode = kToolOk;
  // The signal that asks a long write to stop, or 0; a test puts its own here.
  std::function<int()> stopRequested = CaughtStopSignal;
};

void AddReportCommand(CLI::App& app, ToolRun& run);
void AddCheckCommand(CLI::App& app, ToolRun& run);
void AddExportCommand(CLI::App& app, ToolRun& run);
void AddImportCommand(CLI::App& app, ToolRun& run);
void AddBuildCommands(CLI::App& app, ToolRun& run);
void AddSaveCommands(CLI::App& app, ToolRun& run);

// Parses `args` (without the program name) and runs the chosen subcommand; the exit code.
int RunTool(const std::vector<std::string>& args, ToolRun& run);

// --- Shared by the subcommands ------------------------------------------------------------

// "qztool: FILE: WHAT" on the error stream; returns `code`.
int Complain(ToolRun& run, const std::string& file, const std::string& what,
             int code = kToolFailed);
// What a DOS-style error number means, for messages.
std::string DescribeDosError(int error);

// The configuration file that -c names, as the editor picks it.
std::string ConfigFileName(const ToolRun& run);
// The category names; a missing file gives empty names and `found` false.
int LoadCategoryNames(const ToolRun& run, CategoryNames& names, bool& found);

// Every record of a question file, read with the editor's reader. A file that ends in a
// partial record is refused with kShortRead.
int ReadQuestions(const std::string& dir, const std::string& name,
                  std::vector<QuestionRecord>& records);

// Takes the lock of door directory `dir`, or says who holds it: kToolOk, or the exit code
// after a one-line message that names `file`, the file the caller was about to change.
int TakeDoorLock(ToolRun& run, const std::string& dir, DoorLock& lock, const std::string& program,
                 const std::string& file);

}  // namespace qz

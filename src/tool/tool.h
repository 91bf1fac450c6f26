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

#include "door/door_config.h"
#include "door/door_writer.h"
#include "door/question_file.h"
#include "platform/exit_codes.h"
#include "platform/process.h"
#include "platform/program_end.h"

namespace CLI {
class App;
}

namespace qz {

// Everything one run needs, passed to every subcommand.
struct ToolRun {
  std::string dir = ".";     // the door directory (-C)
  std::string configNumber;  // -c N: QZRILL<N>.CFG as the editor reads it
  bool configNumberGiven = false;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  int exitCode = kExitOk;
  // The signal that asks a long write to stop, or 0; a test puts its own here.
  std::function<int()> stopRequested = CaughtStopSignal;
};

void AddReportCommand(CLI::App& app, ToolRun& run);
void AddCheckCommand(CLI::App& app, ToolRun& run);
void AddExportCommand(CLI::App& app, ToolRun& run);
void AddImportCommand(CLI::App& app, ToolRun& run);
void AddUndoImportCommand(CLI::App& app, ToolRun& run);
void AddDupesCommand(CLI::App& app, ToolRun& run);
void AddBuildCommands(CLI::App& app, ToolRun& run);
void AddSaveCommands(CLI::App& app, ToolRun& run);
void AddDoorSessionCommand(CLI::App& app, ToolRun& run);

// Parses `args` (without the program name) and runs the chosen subcommand; the exit code.
int RunTool(const std::vector<std::string>& args, ToolRun& run);

// Help texts fit a terminal of this many columns.
inline constexpr size_t kHelpWidth = 80;
// `text` with every line longer than `width` broken at spaces, the continuation lines
// indented to where the line's description starts.
std::string WrapHelp(const std::string& text, size_t width);

// --- Shared by the subcommands ------------------------------------------------------------

// "qztool: FILE: WHAT" on the error stream; returns `code`.
int Complain(ToolRun& run, const std::string& file, const std::string& what,
             int code = kExitFailed);
// The one-line message of a save that failed, was refused, or was stopped by `signal`
// (Ctrl-C, a kill from a BBS event), and its exit code.
int ComplainOfSave(ToolRun& run, const ErrorValue& error, int signal);

// What a DOS-style error number means, for messages.
std::string DescribeDosError(int error);
// DescribeDosError for an error a file call just returned, with the system's own words
// after it when there is an errno behind it: "read fault: Input/output error".
std::string DescribeFileError(int error);

// The configuration file that -c names, as the editor picks it.
std::string ConfigFileName(const ToolRun& run);
// The category names, and in `file` the configuration file they were taken from: the one
// -c names, or else QZRILL.CFG, or else (said on the error stream) the lowest-numbered
// QZRILL<n>.CFG. A missing file gives empty names and `found` false.
int LoadCategoryNames(ToolRun& run, CategoryNames& names, bool& found, std::string& file);

// Every record of a question file, read with the editor's reader. A file that ends in a
// partial record is refused with kShortRead.
int ReadQuestions(const std::string& dir, const std::string& name,
                  std::vector<QuestionRecord>& records);

// Opens door directory `dir` for writing through `writer` (door_writer.h) before `files`
// are changed: kExitOk, or the exit code after a one-line message that names what stands in
// the way. `subject` names the file the caller was about to change, for a held lock.
int OpenDoorForWriting(ToolRun& run, const std::string& dir, DoorWriter& writer,
                       const std::string& program, const std::vector<std::string>& files,
                       const std::string& subject);

}  // namespace qz

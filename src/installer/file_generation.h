// The files written from the answers: one door configuration file per node in the door
// directory, and the batch file with which the BBS starts the game.
//
// The batch file, every line ended by CR LF. With one node:
//
//   @ECHO OFF
//   REM   BATCH FILE FOR Quizzarillovanta DOOR
//   <drive line of the door directory>
//   <directory line of the door directory>
//   Trivia
//   <drive line of the BBS directory>
//   <directory line of the BBS directory>
//
// With n nodes the BBS passes the node number as the first argument and the file dispatches
// on it (6n + 5 lines):
//
//   @ECHO OFF, the REM line, the door directory's two lines
//   if %1 == j Goto Nodej          for j = 1..n
//   Goto End
//   :Nodej                         for j = 1..n
//   Trivia j
//   <drive line of node j's directory>
//   <directory line of node j's directory>
//   Goto End                       for every node but the last
//   :End
//
// A drive line is the first three characters of a path (C:\), the directory line "CD\" and
// the rest of it; the questionnaire stores every directory in that absolute form.
//
// A configuration file that is there already keeps its lines after the ninth, the category
// names and anything the sysop added below them: the questionnaire asks only for the nine
// header lines. A file that is replaced is first kept under its name with ".BAK", so that
// the operator's own batch lines survive a second run; file_writing.h says when.
#pragma once

#include <string>
#include <string_view>

#include "installer/installer_state.h"

namespace qz {

// Writes the configuration files and the batch file from the answers, with the progress
// rows and the final key wait.
void WriteInstallation(InstallerState& s);

// The DOS names of the files written, as the summary shows them.
std::string DoorConfigPath(const SetupAnswers& answers, int node);
std::string DoorBatchPath(const SetupAnswers& answers);
// The name under which a replaced file is kept: "QZRILL1.CFG" is kept as "QZRILL1.BAK".
std::string BackupName(const std::string& fileName);

// A configuration file's lines after its ninth, each ended by CR LF and at least the 16
// category lines; "" when it has none. CR LF, LF and CR alone each end a line.
std::string LinesAfterHeader(std::string_view fileBytes);

// The file contents: one configuration file for `node`, and the batch file.
std::string FormatNodeConfig(const SetupAnswers& answers, int node);
std::string FormatDoorBatch(const SetupAnswers& answers);

}  // namespace qz

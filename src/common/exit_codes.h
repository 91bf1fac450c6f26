// The exit codes of QZM, install and qztool, in one place: BBS events and scripts act on
// them. A run-time error ends QZM and install with its DOS-style error number instead.
#pragma once

namespace qz {

enum ExitCode : int {
  kExitOk = 0,
  // qztool check found defects; a save refused for a reason that is no file error.
  kExitFindings = 1,
  kExitSaveRefused = 1,
  // The run could not do its work: a bad command line, a file missing, bad input, or a save
  // that could not succeed and that the operator chose not to browse.
  kExitFailed = 2,
  // Another program is changing the door's files.
  kExitDoorInUse = 3,
  // A question file holds unsaved changes of an editor run that did not end: only QZM may
  // change it until the operator has answered its recovery question.
  kExitRecoveryPending = 4,
  // QZM --door: the drop file cannot be read or makes no sense. A number that no run-time
  // error ends with: those end with their DOS error number (dos_files.h), and 7 is none of
  // them.
  kExitBadDropFile = 7,
  // A test's key script ran out before the program ended.
  kExitScriptExhausted = 98,
  // Ended by a signal: this plus the signal's number, as a shell reports it.
  kExitBySignal = 128,
};

}  // namespace qz

// The exit codes of QZM, install and qztool, in one place: BBS events and scripts act on
// them, so each number means one thing in each program.
//
// QZM and install end a run-time error with its DOS error number (DosError in dos_files.h:
// 2 file not found, 5 access denied, 100 short read, ...), and QZM ends with 2 when its
// configuration file or question file does not exist, as DOS says "file not found". Their
// own codes therefore keep clear of every number the file layer can produce (a test checks
// that). qztool reports file errors in words and never exits with a DOS number, so its
// codes are the small ones that scripts already test for.
//
// "Returned by:" names the programs that can end with a code; tools/check-exit-status reads
// it and checks that each program's manual page lists the code under EXIT STATUS.
#pragma once

namespace qz {

enum ExitCode : int {
  // A normal end.
  // Returned by: QZM, install, qztool.
  kExitOk = 0,
  // qztool: check found defects, or dupes found duplicates.
  // Returned by: qztool.
  kExitFindings = 1,
  // QZM: the configuration file or the chosen question file does not exist. qztool: the run
  // could not do its work (a bad command line, a file that cannot be read or written, bad
  // input, a save refused); nothing was written.
  // Returned by: QZM, qztool.
  kExitFailed = 2,
  // qztool: another program holds the door's lock.
  // Returned by: qztool.
  kExitDoorInUse = 3,
  // qztool: a question file holds unsaved changes of an editor run that did not end: only
  // QZM may change it until the operator has answered its recovery question.
  // Returned by: qztool.
  kExitRecoveryPending = 4,
  // No terminal to run on, or one this host cannot drive (TERM unset, dumb or unknown).
  // Returned by: QZM, install.
  kExitNoTerminal = 6,
  // QZM --door: the drop file cannot be read or makes no sense.
  // Returned by: QZM.
  kExitBadDropFile = 7,
  // The command line is wrong (for install, a --drive directory that does not exist too).
  // Returned by: QZM, install.
  kExitBadCommandLine = 9,
  // QZM and install: another program holds the door's lock, and is named.
  // Returned by: QZM, install.
  kExitLockHeld = 10,
  // QZM: a save refused for a reason that is no file error (too many questions, files the
  // game kept changing); nothing was written.
  // Returned by: QZM.
  kExitSaveRefused = 11,
  // QZM: no save could succeed, and the operator declined to browse read-only.
  // Returned by: QZM.
  kExitReadOnlyDeclined = 12,
  // Ended by a signal: this plus the signal's number, as a shell reports it (129 for a
  // dropped connection, which is SIGHUP's).
  // Returned by: QZM, install, qztool.
  kExitBySignal = 128,
};

}  // namespace qz

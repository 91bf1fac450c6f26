// The editor's usage line and help text.
#include "editor/usage.h"

#include <string>

#include "term/command_line.h"

namespace qz {

// Joins four forms with " | " and repeats the program's name before each one, so that every form
// reads as a whole command. The result has no line break at its end; EditorHelp adds its own
// before the text that follows.
std::string EditorUsage(const std::string& program) {
  return "Usage: " + program + " [--cp437 | --utf8 | --stdio] [N] | " + program +
         " --door DROPFILE [--sysop-level L] [--idle-minutes M] [--stdio] [N] | " + program +
         " --help | " + program + " --version";
}

// Opens with EditorUsage's line, so an option that changes here has to change there as well. The
// text is wrapped by hand to fit 80 columns, with descriptions starting after 17 characters. "N"
// and "--stdio" leave a gap before that point and share a line with their description, while
// "--door DROPFILE" with its indent takes all 17, so its description begins on the next line.
// TerminalOptionsHelp supplies its own part, placed after the editor's options.
std::string EditorHelp(const std::string& program) {
  return EditorUsage(program) +
         "\n"
         "\n"
         "Edits the questions of the door game in the current directory (the door\n"
         "directory): QZDATA.DAT, or the questions sent in by users, UPLOAD.DAT. The\n"
         "category names come from the door configuration file QZRILL.CFG, or with a\n"
         "node number N from QZRILLN.CFG. Changes are written when the run ends with\n"
         "Save or Merge, through a temporary file, so an interrupted save loses nothing.\n"
         "\n"
         "  N              Read the category names from QZRILLN.CFG (QZRILL3.CFG for 3).\n"
         "  --stdio        Standard input and output are a BBS caller's connection (a\n"
         "                 socket or pipes), not a terminal: code page 437, 80x25 unless\n"
         "                 the caller's telnet client reports its size.\n"
         "  --door DROPFILE\n"
         "                 Run as a door of the BBS that wrote DROPFILE (DOOR32.SYS,\n"
         "                 DOOR.SYS or DORINFOn.DEF): on the socket DOOR32.SYS names, or\n"
         "                 on standard I/O; node N from the drop file unless given; the\n"
         "                 run ends when the caller's time left runs out. Only the sysop\n"
         "                 may edit: the caller's name must be the operator's name in the\n"
         "                 configuration file.\n"
         "  --sysop-level L\n"
         "                 With --door, also let callers of security level L or more edit.\n"
         "  --idle-minutes M\n"
         "                 End the run after M minutes without a key (0: never); 10 by\n"
         "                 default with --door or --stdio.\n" +
         TerminalOptionsHelp() +
         "\n"
         "The keys of every screen are described in the manual page.\n";
}

}  // namespace qz

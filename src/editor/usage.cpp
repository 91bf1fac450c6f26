// The editor's usage line and help text.
#include "editor/usage.h"

#include <string>

#include "common/command_line.h"

namespace qz {

std::string EditorUsage(const std::string& program) {
  return "Usage: " + program + " [--cp437 | --utf8 | --stdio] [N] | " + program +
         " --door DROPFILE [--sysop-level L] [N] | " + program + " --help | " + program +
         " --version";
}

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
         "                 Run as a door of the BBS that wrote DROPFILE (DOOR32.SYS): on\n"
         "                 the socket it names, or on standard I/O for a local caller;\n"
         "                 node N from the drop file unless given. Only the sysop may\n"
         "                 edit: the caller's name must be the operator's name in the\n"
         "                 configuration file.\n"
         "  --sysop-level L\n"
         "                 With --door, also let callers of security level L or more edit.\n" +
         TerminalOptionsHelp() +
         "\n"
         "The keys of every screen are described in the manual page.\n";
}

}  // namespace qz

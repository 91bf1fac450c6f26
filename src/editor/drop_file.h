// The drop file a BBS writes for a door run, as QZM --door reads it: DOOR32.SYS, one value a
// line, lines ended by CR LF or LF.
//
//   line  content                          read as
//      1  comm type                        0 local (standard I/O), 2 telnet (a socket)
//      2  comm or socket handle            the number of the inherited, connected socket
//      3  baud rate                        -
//      4  BBS software and version         -
//      5  user record number               -
//      6  user's real name                 for the sysop check
//      7  user's handle (alias)            for the sysop check
//      8  security level                   for --sysop-level
//      9  minutes left                     -
//     10  emulation                        0 ASCII (refused), 1 ANSI, 2 Avatar, 3 RIP, 4 max
//     11  node number                      the node, when the command line names none
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz {

struct DropFile {
  enum class Comm { kLocal, kSocket };
  Comm comm = Comm::kLocal;
  int socket = -1;
  std::string realName;
  std::string alias;
  long securityLevel = 0;
  std::string node;
};

// Reads DOOR32.SYS from `bytes`. False, with `error` naming the line and what is wrong with
// it, for a file the door cannot run from: a line missing, a number that is none, a comm
// type other than local or telnet, a graphics mode of plain ASCII (the editor's screen
// needs ANSI). The comm type and handle are set once read, also when a later line fails.
bool ParseDoor32(std::string_view bytes, DropFile& drop, std::string& error);

// The operator's name: line 6 of the door configuration file `configBytes`.
std::string OperatorName(std::string_view configBytes);

// Whether the caller may edit: their real name or alias equals `operatorName` (without
// regard to case or surrounding spaces), or `sysopLevel` is given and their security level
// reaches it.
bool CallerIsSysop(const DropFile& drop, const std::string& operatorName,
                   std::optional<long> sysopLevel);

}  // namespace qz

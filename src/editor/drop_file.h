// The drop files a BBS writes for a door run, as QZM --door reads them. The file's name says
// which kind it is: DOOR.SYS, DORINFOn.DEF (n the node), and any other name DOOR32.SYS. One
// value a line, lines ended by CR LF or LF; the lines read:
//
//   DOOR32.SYS                          DOOR.SYS                 DORINFOn.DEF
//    1  comm type: 0 local, 2 telnet     4  node number           7  first name
//    2  the inherited socket's number   10  user's name           8  last name
//    6  real name                       15  security level       10  graphics: 0 ASCII,
//    7  alias                           19  minutes left              1-3 ANSI (Avatar, RIP)
//    8  security level                  20  graphics: GR or RIP  11  security level
//    9  minutes left                        (NG, 7E plain ASCII) 12  minutes left
//   10  emulation: 0 ASCII, 1-4 ANSI    36  alias (when there)
//   11  node number
//
// Plain ASCII is refused everywhere: the editor's screen needs ANSI. DOOR.SYS and
// DORINFOn.DEF name no socket: the caller is on standard input and output (their comm port
// lines are not read, as BBSes on this system redirect the port to standard I/O anyway).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz {

struct DropFile {
  enum class Comm { kLocal, kSocket };
  Comm comm = Comm::kLocal;
  // Whether `comm` was read: a DOOR32.SYS that fails before its comm type says no connection.
  bool commKnown = false;
  int socket = -1;
  std::string realName;
  std::string alias;
  long securityLevel = 0;
  long minutesLeft = 0;
  // "" when the file gives none (a DORINFO file without a number in its name).
  std::string node;
};

// Reads DOOR32.SYS from `bytes`. False, with `error` naming the line and what is wrong with
// it, for a file the door cannot run from: a line missing, a number that is none, a comm
// type other than local or telnet, a graphics mode of plain ASCII (the editor's screen
// needs ANSI). The comm type and handle are set once read, also when a later line fails.
bool ParseDoor32(std::string_view bytes, DropFile& drop, std::string& error);
// Reads DOOR.SYS, with the same errors.
bool ParseDoorSys(std::string_view bytes, DropFile& drop, std::string& error);
// Reads DORINFOn.DEF; `node` is the n of its name ("" for none).
bool ParseDorinfo(std::string_view bytes, const std::string& node, DropFile& drop,
                  std::string& error);
// Reads the drop file whose path is `path` as its name says it is (see above).
bool ParseDropFile(const std::string& path, std::string_view bytes, DropFile& drop,
                   std::string& error);

// The operator's name: line 6 of the door configuration file `configBytes`.
std::string OperatorName(std::string_view configBytes);

// Whether the caller may edit: their real name or alias equals `operatorName` (without
// regard to case or surrounding spaces), or `sysopLevel` is given and their security level
// reaches it.
bool CallerIsSysop(const DropFile& drop, const std::string& operatorName,
                   std::optional<long> sysopLevel);

}  // namespace qz

/*
 * Reads a BBS drop file into a DropFile and decides from it whether the caller may edit.
 * ParseDropFile picks the format by file name; each parser then checks the line count before it
 * indexes a line, and stops at the first wrong one with the error set. Fields stored before that
 * point stay in the DropFile, so a refusal can still use them. CallerIsSysop works on the parsed
 * result, with the name that OperatorName takes from the door configuration.
 */
#include "editor/drop_file.h"

#include <charconv>
#include <vector>

#include "platform/dos_files.h"
#include "term/console.h"

namespace qz {

namespace {

// The least number of lines a file must have; further lines are ignored, except the alias of
// DOOR.SYS, which is optional.
constexpr size_t kDoor32Lines = 11;
constexpr size_t kDoorSysLines = 20;
constexpr size_t kDoorSysAliasLine = 36;
constexpr size_t kDorinfoLines = 12;

// Returns a view into `text`, so the caller must copy it before that text goes away. CR is cut at
// the end only, where a CR LF line leaves it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The lines of `bytes`, CR LF or LF ended, each trimmed.
std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    lines.emplace_back(Trimmed(bytes.substr(0, end)));
    // A last line without LF still counts, while a final LF adds no empty line: "a\nb" and
    // "a\nb\n" both give two lines.
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// The whole text must be one decimal number in range: "-5" passes; "", "+5", "12a" and an
// overflowing value fail.
bool Number(const std::string& text, long& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// The lines of one drop file, and the error that names the first line found wrong.
class DropLines {
 public:
  DropLines(std::string_view bytes, std::string& error) : lines_(Lines(bytes)), error_(error) {}

  bool HasLines(size_t count) {
    if (lines_.size() >= count) return true;
    error_ = "line " + std::to_string(lines_.size() + 1) + " is missing";
    return false;
  }
  // Counts from 1, as the formats and messages do, and checks no bounds: HasLines must have
  // succeeded for `line` first.
  const std::string& operator[](size_t line) const { return lines_[line - 1]; }
  size_t Count() const { return lines_.size(); }

  // The result is false in every case, so that a parser can return it directly.
  bool Bad(size_t line, const std::string& what) {
    error_ = "line " + std::to_string(line) + " (\"" + lines_[line - 1] + "\") " + what;
    return false;
  }
  bool ReadNumber(size_t line, long& value, const char* what) {
    return Number(lines_[line - 1], value) || Bad(line, std::string("is no ") + what);
  }
  bool ReadNode(size_t line, std::string& node) {
    long value = 0;
    if (!Number(lines_[line - 1], value) || value < 1) return Bad(line, "is no node number");
    // Written back from the number, so "02" becomes "2".
    node = std::to_string(value);
    return true;
  }

 private:
  std::vector<std::string> lines_;
  std::string& error_;
};

constexpr const char* kAsciiRefused = "is plain ASCII; the editor's screen needs ANSI";

// The last component of a path, in capitals.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return UpCase(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool ParseDoor32(std::string_view bytes, DropFile& drop, std::string& error) {
  DropLines lines(bytes, error);
  if (!lines.HasLines(kDoor32Lines)) return false;
  long comm = 0;
  long socket = 0;
  long emulation = 0;
  if (!Number(lines[1], comm) || (comm != 0 && comm != 2))
    return lines.Bad(1, "is no comm type this door takes (0 local, 2 telnet)");
  if (!Number(lines[2], socket) || socket < 0 || socket > 65535)
    return lines.Bad(2, "is no handle");
  // Known from here on, so that the errors below can be told to the caller.
  drop.comm = comm == 2 ? DropFile::Comm::kSocket : DropFile::Comm::kLocal;
  drop.commKnown = true;
  drop.socket = int(socket);
  if (!lines.ReadNumber(8, drop.securityLevel, "security level")) return false;
  if (!lines.ReadNumber(9, drop.minutesLeft, "number of minutes left")) return false;
  if (!lines.ReadNumber(10, emulation, "graphics mode")) return false;
  if (emulation == 0) return lines.Bad(10, kAsciiRefused);
  if (!lines.ReadNode(11, drop.node)) return false;
  // Names come last: a file refused above leaves them empty.
  drop.realName = lines[6];
  drop.alias = lines[7];
  return true;
}

bool ParseDoorSys(std::string_view bytes, DropFile& drop, std::string& error) {
  drop.commKnown = true;  // standard I/O, whatever the file holds
  DropLines lines(bytes, error);
  if (!lines.HasLines(kDoorSysLines)) return false;
  if (!lines.ReadNode(4, drop.node)) return false;
  if (!lines.ReadNumber(15, drop.securityLevel, "security level")) return false;
  if (!lines.ReadNumber(19, drop.minutesLeft, "number of minutes left")) return false;
  const std::string graphics = UpCase(lines[20]);
  if (graphics == "NG" || graphics == "7E") return lines.Bad(20, kAsciiRefused);
  if (graphics != "GR" && graphics != "RIP")
    return lines.Bad(20, "is no graphics mode (GR, RIP, NG or 7E)");
  drop.realName = lines[10];
  if (lines.Count() >= kDoorSysAliasLine) drop.alias = lines[kDoorSysAliasLine];
  return true;
}

bool ParseDorinfo(std::string_view bytes, const std::string& node, DropFile& drop,
                  std::string& error) {
  drop.commKnown = true;
  DropLines lines(bytes, error);
  if (!lines.HasLines(kDorinfoLines)) return false;
  long graphics = 0;
  if (!lines.ReadNumber(10, graphics, "graphics mode")) return false;
  if (graphics == 0) return lines.Bad(10, kAsciiRefused);
  if (graphics < 0 || graphics > 3) return lines.Bad(10, "is no graphics mode (0 to 3)");
  if (!lines.ReadNumber(11, drop.securityLevel, "security level")) return false;
  if (!lines.ReadNumber(12, drop.minutesLeft, "number of minutes left")) return false;
  // Trimming drops the joining space when either name is empty. The copy is made before the joined
  // temporary ends.
  drop.realName = std::string(Trimmed(lines[7] + " " + lines[8]));
  drop.node = node;
  return true;
}

bool ParseDropFile(const std::string& path, std::string_view bytes, DropFile& drop,
                   std::string& error) {
  // In capitals, so "door.sys" is recognised as well.
  const std::string name = BaseName(path);
  if (name == "DOOR.SYS") return ParseDoorSys(bytes, drop, error);
  const std::string prefix = "DORINFO";
  const std::string suffix = ".DEF";
  // At least one character must stand between prefix and suffix. DORINFO2.DEF gives node "2";
  // DORINFOX.DEF is read the same way, with node "".
  if (name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    long node = 0;
    return ParseDorinfo(bytes, Number(digits, node) && node > 0 ? std::to_string(node) : "", drop,
                        error);
  }
  return ParseDoor32(bytes, drop, error);
}

std::string OperatorName(std::string_view configBytes) {
  std::vector<std::string> lines = Lines(configBytes);
  return lines.size() >= 6 ? lines[5] : "";
}

bool CallerIsSysop(const DropFile& drop, const std::string& operatorName,
                   std::optional<long> sysopLevel) {
  const std::string_view name = Trimmed(operatorName);
  // An empty operator name matches nobody; otherwise a caller without an alias would pass as the
  // sysop.
  if (!name.empty() &&
      (EqualsIgnoreCase(drop.realName, name) || EqualsIgnoreCase(drop.alias, name)))
    return true;
  // Without a given level, only the name decides.
  return sysopLevel.has_value() && drop.securityLevel >= *sysopLevel;
}

}  // namespace qz

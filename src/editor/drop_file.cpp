#include "editor/drop_file.h"

#include <charconv>
#include <vector>

#include "common/dos_files.h"

namespace qz {

namespace {

constexpr size_t kDoor32Lines = 11;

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
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

bool Number(const std::string& text, long& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

bool ParseDoor32(std::string_view bytes, DropFile& drop, std::string& error) {
  const std::vector<std::string> lines = Lines(bytes);
  if (lines.size() < kDoor32Lines) {
    error = "line " + std::to_string(lines.size() + 1) + " is missing";
    return false;
  }
  auto bad = [&error, &lines](size_t line, const char* what) {
    error = "line " + std::to_string(line) + " (\"" + lines[line - 1] + "\") " + what;
    return false;
  };
  long comm = 0;
  long socket = 0;
  long emulation = 0;
  if (!Number(lines[0], comm) || (comm != 0 && comm != 2))
    return bad(1, "is no comm type this door takes (0 local, 2 telnet)");
  if (!Number(lines[1], socket) || socket < 0 || socket > 65535) return bad(2, "is no handle");
  // Known from here on, so that the errors below can be told to the caller.
  drop.comm = comm == 2 ? DropFile::Comm::kSocket : DropFile::Comm::kLocal;
  drop.socket = int(socket);
  if (!Number(lines[7], drop.securityLevel)) return bad(8, "is no security level");
  if (!Number(lines[9], emulation)) return bad(10, "is no graphics mode");
  if (emulation == 0) return bad(10, "is plain ASCII; the editor's screen needs ANSI");
  long node = 0;
  if (!Number(lines[10], node) || node < 1) return bad(11, "is no node number");
  drop.realName = lines[5];
  drop.alias = lines[6];
  drop.node = std::to_string(node);
  return true;
}

std::string OperatorName(std::string_view configBytes) {
  std::vector<std::string> lines = Lines(configBytes);
  return lines.size() >= 6 ? lines[5] : "";
}

bool CallerIsSysop(const DropFile& drop, const std::string& operatorName,
                   std::optional<long> sysopLevel) {
  const std::string_view name = Trimmed(operatorName);
  if (!name.empty() &&
      (EqualsIgnoreCase(drop.realName, name) || EqualsIgnoreCase(drop.alias, name)))
    return true;
  return sysopLevel.has_value() && drop.securityLevel >= *sysopLevel;
}

}  // namespace qz

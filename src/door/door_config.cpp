/*
 * Builds the text and the names of door configuration files and reads both back. FormatDoorConfig
 * joins a DoorConfig into lines; ReadCategoryNames takes only the category names back, calling
 * ConfigLineReader::Next past the header first. NodeConfigFileName puts a name together and
 * SplitConfigFileName takes one apart, and the other file name functions rest on these two.
 */
#include "door/door_config.h"

#include <algorithm>

#include "door/door_files.h"
#include "platform/dos_files.h"
#include "platform/number_conversion.h"

namespace qz {

CategoryNames DefaultCategoryNames() {
  CategoryNames names;
  const char* defaults[] = {"Star Trek Trivia",     "TV Sitcoms",        "Not So Famous Firsts",
                            "Famous Americans",     "General Knowledge", "Name The Capitol",
                            "Who made this Quote?", "Sports Trivia"};
  // Categories count from 1, so the first default lands in names[1]; names[9] to names[16] stay
  // empty.
  for (int i = 0; i < 8; ++i) names[i + 1] = defaults[i];
  return names;
}

std::string FormatDoorConfig(const DoorConfig& config) {
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  line(config.dropFileDir + "\\");
  line(config.dropFileName);
  line("N");
  line(config.gamesPerDay);
  line(config.minutesAllowed);
  line(config.sysopName);
  line(config.bbsName);
  line(config.ansiScoresPath);
  line(config.asciiScoresPath);
  for (int n = 1; n <= kCategoryCount; ++n) line(config.categories[n]);
  return out;
}

std::string NodeConfigFileName(std::string_view node) {
  std::string name(kConfigFileStem);
  name += node;
  name += kConfigFileExtension;
  return name;
}

namespace {

// A DOS file name is at most 8 + 1 + 3 characters.
constexpr size_t kFileNameLength = 12;

// True when `name` is the stem, `node` and the extension, in any case: `node` may be empty
// or anything else, which the caller judges.
bool SplitConfigFileName(std::string_view name, std::string_view& node) {
  const size_t stem = kConfigFileStem.size();
  const size_t extension = kConfigFileExtension.size();
  // The length test comes first, since it keeps the subtraction from wrapping and the stem from
  // overlapping the extension. "qzrill12.cfg" has 12 characters, which leaves 12 - 6 - 4 = 2 for
  // the node, "12".
  if (name.size() < stem + extension || !EqualsIgnoreCase(name.substr(0, stem), kConfigFileStem) ||
      !EqualsIgnoreCase(name.substr(name.size() - extension), kConfigFileExtension))
    return false;
  // A view into the caller's characters, so `node` must not outlive them.
  node = name.substr(stem, name.size() - stem - extension);
  return true;
}

}  // namespace

bool IsDoorConfigFileName(std::string_view name) {
  std::string_view node;
  return SplitConfigFileName(name, node) && AllDigits(node);
}

std::string DoorConfigFileName(int node, int nodeCount) {
  return NodeConfigFileName(nodeCount <= 1 ? "" : std::to_string(node));
}

ConfigLineReader::ConfigLineReader(std::string_view bytes, LineRules rules)
    : bytes_(bytes), rules_(rules) {
  if (size_t eof = bytes_.find('\x1A'); rules_.stopAtByte26 && eof != std::string_view::npos)
    bytes_ = bytes_.substr(0, eof);
}

std::string_view ConfigLineReader::Next(LineEnd* end) {
  size_t start = std::min(pos_, bytes_.size());
  // With no line end left the search gives npos, which the minimum turns into the size: the rest
  // of the bytes is the line.
  size_t stop =
      std::min(bytes_.find_first_of(rules_.lfEndsLine ? "\r\n" : "\r", start), bytes_.size());
  std::string_view line = bytes_.substr(start, stop - start);
  LineEnd how = LineEnd::kNone;
  if (stop < bytes_.size() && bytes_[stop] == '\n') {
    how = LineEnd::kLf;
  } else if (stop < bytes_.size()) {
    bool lf = stop + 1 < bytes_.size() && bytes_[stop + 1] == '\n';
    how = lf ? LineEnd::kCrLf : LineEnd::kCr;
  }
  // For "N\r\n5" the first call stops at 1 and moves on to 3. With kNone the position stays at the
  // end, so further calls keep returning "".
  pos_ = stop + (how == LineEnd::kNone ? 0 : how == LineEnd::kCrLf ? 2 : 1);
  if (end != nullptr) *end = how;
  return line;
}

void ReadCategoryNames(std::string_view fileBytes, CategoryNames& names) {
  ConfigLineReader reader(fileBytes, kDosTextLines);
  for (int i = 0; i < kConfigHeaderLines; ++i) reader.Next();
  names[0].clear();
  for (int n = 1; n <= kCategoryCount; ++n) {
    std::string_view line = reader.Next();
    names[n] = std::string(line.substr(0, kCategoryNameCapacity));
  }
}

std::string ConfigFileNameFor(const std::vector<std::string>& args) {
  if (args.empty()) return NodeConfigFileName("");
  std::string name = NodeConfigFileName(args[0]);
  // The cut can reach the extension: "12345" gives "QZRILL12345.", while "12" fits whole.
  if (name.size() > kFileNameLength) name.resize(kFileNameLength);
  return name;
}

std::vector<NumberedConfigFile> FindNumberedConfigFiles(const std::string& dir) {
  // 12 - 10 = 2 digits, so "QZRILL100.CFG" is passed over; the limit also keeps std::stoi below
  // within range.
  const size_t maxDigits = kFileNameLength - NodeConfigFileName("").size();
  std::vector<NumberedConfigFile> found;
  for (const std::string& entry : ListDirectory(dir)) {
    std::string_view node;
    if (!SplitConfigFileName(entry, node) || node.empty() || node.size() > maxDigits ||
        !AllDigits(node))
      continue;
    found.push_back({std::string(node), NodeConfigFileName(node)});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    int left = std::stoi(a.node), right = std::stoi(b.node);
    // By number, "2" comes before "10"; equal numbers fall back to the text, "02" before "2".
    return left != right ? left < right : a.node < b.node;
  });
  return found;
}

}  // namespace qz

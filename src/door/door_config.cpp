#include "door/door_config.h"

#include <algorithm>

#include "common/dos_files.h"
#include "door/door_files.h"

namespace qz {

CategoryNames DefaultCategoryNames() {
  CategoryNames names;
  const char* defaults[] = {"Star Trek Trivia",     "TV Sitcoms",        "Not So Famous Firsts",
                            "Famous Americans",     "General Knowledge", "Name The Capitol",
                            "Who made this Quote?", "Sports Trivia"};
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

bool IsDoorConfigFileName(std::string_view name) {
  const size_t stem = kConfigFileStem.size();
  const size_t extension = kConfigFileExtension.size();
  if (name.size() < stem + extension || !EqualsIgnoreCase(name.substr(0, stem), kConfigFileStem) ||
      !EqualsIgnoreCase(name.substr(name.size() - extension), kConfigFileExtension))
    return false;
  std::string_view node = name.substr(stem, name.size() - stem - extension);
  return std::all_of(node.begin(), node.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string DoorConfigFileName(int node, int nodeCount) {
  return NodeConfigFileName(nodeCount <= 1 ? "" : std::to_string(node));
}

namespace {

// Reads text lines as DOS text files do: CR ends a line, LF after it is skipped, ^Z ends
// the file.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : bytes_(bytes) {
    if (size_t eof = bytes_.find('\x1A'); eof != std::string_view::npos)
      bytes_ = bytes_.substr(0, eof);
  }
  std::string_view Next() {
    size_t start = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != '\r') ++pos_;
    std::string_view line = bytes_.substr(start, pos_ - start);
    if (pos_ < bytes_.size()) ++pos_;  // the CR
    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    return line;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

}  // namespace

void ReadCategoryNames(std::string_view fileBytes, CategoryNames& names) {
  LineReader reader(fileBytes);
  for (int i = 0; i < kConfigHeaderLines; ++i) reader.Next();
  names[0].clear();
  for (int n = 1; n <= kCategoryCount; ++n) {
    std::string_view line = reader.Next();
    names[n] = std::string(line.substr(0, kCategoryNameCapacity));
  }
}

namespace {
// A DOS file name is at most 8 + 1 + 3 characters.
constexpr size_t kFileNameLength = 12;
}  // namespace

std::string ConfigFileNameFor(const std::vector<std::string>& args) {
  if (args.empty()) return NodeConfigFileName("");
  std::string name = NodeConfigFileName(args[0]);
  if (name.size() > kFileNameLength) name.resize(kFileNameLength);
  return name;
}

std::vector<NumberedConfigFile> FindNumberedConfigFiles(const std::string& dir) {
  constexpr std::string_view kPrefix = "QZRILL", kSuffix = ".CFG";
  const size_t maxDigits = kFileNameLength - kPrefix.size() - kSuffix.size();
  std::vector<NumberedConfigFile> found;
  for (const std::string& entry : ListDirectory(dir)) {
    if (entry.size() <= kPrefix.size() + kSuffix.size()) continue;
    std::string_view name = entry;
    std::string_view node =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (!EqualsIgnoreCase(name.substr(0, kPrefix.size()), kPrefix) ||
        !EqualsIgnoreCase(name.substr(name.size() - kSuffix.size()), kSuffix) ||
        node.size() > maxDigits ||
        !std::all_of(node.begin(), node.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    found.push_back(
        {std::string(node), std::string(kPrefix) + std::string(node) + std::string(kSuffix)});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    int left = std::stoi(a.node), right = std::stoi(b.node);
    return left != right ? left < right : a.node < b.node;
  });
  return found;
}

}  // namespace qz

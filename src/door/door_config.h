// The door configuration file (QZRILL.CFG, or QZRILL<n>.CFG for node n): 25 text lines, each
// ended by CR LF, nothing after the last line end.
//
//   line  content
//      1  directory of this node's drop file, followed by "\"
//      2  drop file name
//      3  "N"
//      4  games per day, as typed
//      5  minutes per game, as typed
//      6  operator name
//      7  BBS name
//      8  ANSI top-scores list path
//      9  ASCII top-scores list path
//  10-25  category names 1..16 (76 characters at most)
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "door/question_file.h"

namespace qz {

constexpr int kConfigHeaderLines = 9;
constexpr int kConfigLines = kConfigHeaderLines + kCategoryCount;
constexpr size_t kCategoryNameCapacity = 76;
// The part of a category name that the editor's category picker has room for in its two
// columns; qztool report cuts names to it too, so that its bars keep their room.
constexpr size_t kPickerNameLength = 28;

// Index 1..16; index 0 is unused so that category n is names[n].
using CategoryNames = std::array<std::string, kCategoryCount + 1>;

struct DoorConfig {
  std::string dropFileDir;  // without the trailing backslash, which the writer adds
  std::string dropFileName;
  std::string gamesPerDay;
  std::string minutesAllowed;
  std::string sysopName;
  std::string bbsName;
  std::string ansiScoresPath;
  std::string asciiScoresPath;
  CategoryNames categories;
};

// The names the installer writes: eight named categories, the rest empty.
CategoryNames DefaultCategoryNames();

// The file's bytes for `config`: 25 lines, CR LF after each.
std::string FormatDoorConfig(const DoorConfig& config);

// "QZRILL" + `node` + ".CFG": "QZRILL.CFG" for an empty `node`.
std::string NodeConfigFileName(std::string_view node);
// True for "QZRILL.CFG" and "QZRILL<digits>.CFG", in any case.
bool IsDoorConfigFileName(std::string_view name);

// "QZRILL.CFG" for a single node, otherwise "QZRILL<node>.CFG".
std::string DoorConfigFileName(int node, int nodeCount);

// How a line of a configuration file ended; kNone for a line the file ended in.
enum class LineEnd { kCrLf, kCr, kLf, kNone };

// What ends a line, for the file's readers do not agree. The game and the editor read it as
// a DOS text file: only CR ends a line (a LF right after it belongs to that end, a LF
// elsewhere is text) and a byte 26 ends the file. The installer, which keeps the lines a
// sysop edited on the host, and check, which reports them, end a line at a LF alone too.
struct LineRules {
  bool lfEndsLine = false;
  bool stopAtByte26 = true;
};
inline constexpr LineRules kDosTextLines{};

// The lines of a configuration file, one at a time, by `rules`.
class ConfigLineReader {
 public:
  ConfigLineReader(std::string_view bytes, LineRules rules);
  // True when no byte is left: a file that ends with a line end has no empty last line.
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // The next line without its end, and in `end` how it ended; "" and kNone past the end.
  std::string_view Next(LineEnd* end = nullptr);

 private:
  std::string_view bytes_;
  LineRules rules_;
  size_t pos_ = 0;
};

// The editor's reader: skips the 9 header lines, then takes 16 names of at most 76
// characters from the following lines, read as kDosTextLines; names past the end of the
// file are empty.
void ReadCategoryNames(std::string_view fileBytes, CategoryNames& names);

// The configuration file name for the command line: "QZRILL.CFG", or "QZRILL" + the first
// argument + ".CFG" cut to 12 characters.
std::string ConfigFileNameFor(const std::vector<std::string>& args);

// A node's configuration file found in a door directory: `node` is the text between
// "QZRILL" and ".CFG", as the editor's command line takes it.
struct NumberedConfigFile {
  std::string node;
  std::string name;  // upper case, as the installer writes it
};
// The numbered configuration files of `dir` (QZRILL<digits>.CFG, matched without regard to
// case, as many digits as the editor's command line can name), lowest node first.
std::vector<NumberedConfigFile> FindNumberedConfigFiles(const std::string& dir);

}  // namespace qz

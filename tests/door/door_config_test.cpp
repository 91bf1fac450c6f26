#include "door/door_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace qz {
namespace {

using testing::ConfigBytes;

// Joining the lines again must give back the same bytes, which shows that the text ends in CR LF
// and that splitting lost nothing. A mismatch is reported, but the lines are still returned.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines = testing::SplitCrLfLines(bytes);
  EXPECT_TRUE(bytes == testing::CrLfLines(lines)) << "bytes after the last line end";
  return lines;
}

TEST(FormatDoorConfig, WritesTwentyFiveCrLfLines) {
  DoorConfig config;
  config.dropFileDir = "C:\\BBS\\NODE1";
  config.dropFileName = "DOOR.SYS";
  config.gamesPerDay = " 3";
  config.minutesAllowed = "10";
  config.sysopName = "The Sysop";
  config.bbsName = "The Board";
  config.ansiScoresPath = "C:\\TOP.ANS";
  config.asciiScoresPath = "";
  config.categories = DefaultCategoryNames();
  std::string bytes = FormatDoorConfig(config);

  std::vector<std::string> lines = SplitCrLf(bytes);
  ASSERT_EQ(lines.size(), 25u);
  // The directory gains a closing backslash, the leading space of " 3" is kept, and the empty
  // scores path still takes up a line.
  const std::vector<std::string> header = {
      "C:\\BBS\\NODE1\\", "DOOR.SYS", "N", " 3", "10", "The Sysop", "The Board", "C:\\TOP.ANS", ""};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), header);
  EXPECT_EQ(lines[9], "Star Trek Trivia");
  EXPECT_EQ(lines[16], "Sports Trivia");
  for (int line = 18; line <= 25; ++line) EXPECT_EQ(lines[size_t(line - 1)], "") << line;
  // No stray CR or LF inside a line.
  for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

TEST(FormatDoorConfig, EmptyDirectoryGivesALoneBackslash) {
  DoorConfig config;
  // Three characters cover the backslash and its CR LF.
  EXPECT_EQ(FormatDoorConfig(config).substr(0, 3), "\\\r\n");
}

// The second argument decides whether a number appears at all: node 1 of 1 has none, node 1 of 2
// has its 1.
TEST(DoorConfigFileName, OneNodeOrNumbered) {
  EXPECT_EQ(DoorConfigFileName(1, 1), "QZRILL.CFG");
  EXPECT_EQ(DoorConfigFileName(1, 2), "QZRILL1.CFG");
  EXPECT_EQ(DoorConfigFileName(4, 4), "QZRILL4.CFG");
}

// What qztool check takes for a configuration file of the door.
TEST(IsDoorConfigFileName, TheSingleNodeNameOrANodeNumberBeforeTheDot) {
  // The accepted names differ only in letter case and in the digits before the dot; a letter, a
  // hyphen, a further suffix or a missing character is refused.
  const std::pair<const char*, bool> cases[] = {
      {"QZRILL.CFG", true},
      {"qzrill.cfg", true},
      {"QZRILL2.CFG", true},
      {"QzRill123.Cfg", true},
      {"QZRILLA.CFG", false},
      {"QZRILL-1.CFG", false},
      {"QZRILL.CFG.BAK", false},
      {"QZRILL1.BAK", false},
      {"QZRIL.CFG", false},
      {"XQZRILL.CFG", false},
      {"QZRILL", false},
      {"QZRILL.CF", false},
      {"", false},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(IsDoorConfigFileName(name), expected) << name;
}

// Nine header lines, the first far longer than the 76 characters kept of a name: a reader that
// broke long lines into pieces would shift every category after it.
std::vector<std::string> Header() {
  return {std::string(300, 'd'), "", "N", "3", "10", "op", "bbs", "a", "b"};
}

TEST(ReadCategoryNames, SkipsTheHeaderWhateverItsLength) {
  CategoryNames names;
  ReadCategoryNames(ConfigBytes({"One", "Two"}), names);
  EXPECT_EQ(names[1], "One");
  EXPECT_EQ(names[2], "Two");
  EXPECT_EQ(names[3], "");

  std::vector<std::string> lines = Header();
  for (int n = 1; n <= 16; ++n) lines.push_back("Cat " + std::to_string(n));
  ReadCategoryNames(testing::CrLfLines(lines), names);
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(names[size_t(n)], "Cat " + std::to_string(n));
}

TEST(ReadCategoryNames, LongLineIsCutAndTheNextNameComesFromTheNextLine) {
  std::vector<std::string> lines = Header();
  std::string eighty;
  // The letters cycle, so a cut at the wrong place shows: the 76 characters kept end in X, and
  // YZAB is dropped.
  for (int i = 0; i < 80; ++i) eighty += char('A' + i % 26);
  lines.push_back(eighty);
  lines.push_back("Second");
  CategoryNames names;
  ReadCategoryNames(testing::CrLfLines(lines), names);
  EXPECT_EQ(names[1], eighty.substr(0, 76));
  EXPECT_EQ(names[2], "Second");
}

TEST(ReadCategoryNames, FileEndingAfterLineTwentyLeavesTheRestEmpty) {
  std::vector<std::string> lines = Header();
  // Nine header lines and eleven names make twenty lines.
  for (int n = 1; n <= 11; ++n) lines.push_back("Cat " + std::to_string(n));
  CategoryNames names;
  // Old contents show that the read clears the names the file does not reach, instead of leaving
  // them as they were.
  names.fill("stale");
  ReadCategoryNames(testing::CrLfLines(lines), names);
  for (int n = 1; n <= 11; ++n) EXPECT_EQ(names[size_t(n)], "Cat " + std::to_string(n));
  for (int n = 12; n <= 16; ++n) EXPECT_EQ(names[size_t(n)], "") << n;
}

TEST(ReadCategoryNames, CtrlZEndsTheFile) {
  std::string bytes = ConfigBytes({"One", "Two", "Three"});
  size_t two = bytes.find("Two");
  // The text becomes T, byte 26, "wo": the name is cut to "T" and "Three" is not reached.
  bytes.insert(two + 1, "\x1A");
  CategoryNames names;
  ReadCategoryNames(bytes, names);
  EXPECT_EQ(names[1], "One");
  EXPECT_EQ(names[2], "T");
  EXPECT_EQ(names[3], "");
}

TEST(ReadCategoryNames, LastLineWithoutLineEndAndBareLineFeeds) {
  std::string bytes = ConfigBytes();
  bytes.resize(bytes.size() - 2);  // the CR LF after category 16
  CategoryNames names;
  ReadCategoryNames(bytes, names);
  EXPECT_EQ(names, DefaultCategoryNames());

  // A CR alone ends a line as well; only a LF right after a CR is skipped.
  ReadCategoryNames("1\r2\r3\r4\r5\r6\r7\r8\r9\rOne\r\nTwo\r\rFour\r\n\nFive", names);
  EXPECT_EQ(names[1], "One");
  EXPECT_EQ(names[2], "Two");
  // Two CRs in a row end "Two" and then an empty third line.
  EXPECT_EQ(names[3], "");
  EXPECT_EQ(names[4], "Four");
  // The first LF belongs to the CR that ended "Four"; the second follows no CR, so it is kept as
  // text.
  EXPECT_EQ(names[5], "\nFive");
}

TEST(ReadCategoryNames, FileCutAnywhereGivesAPrefixOfTheNames) {
  std::vector<std::string> wanted = {"Alpha", "Beta",  "Gamma",   "Delta", "Epsilon", "Zeta",
                                     "Eta",   "Theta", "Iota",    "Kappa", "Lambda",  "Mu",
                                     "Nu",    "Xi",    "Omicron", "Pi"};
  std::string whole = ConfigBytes(wanted);
  CategoryNames names;
  // Covers cuts inside the header, inside a name and between a CR and its LF. Cut after "Be", for
  // example, the names are "Alpha", "Be" and then empty ones.
  for (size_t length = 0; length <= whole.size(); ++length) {
    ReadCategoryNames(whole.substr(0, length), names);
    EXPECT_EQ(names[0], "");
    bool cut = false;  // once a name is cut short, every later one is empty
    for (int n = 1; n <= 16; ++n) {
      const std::string& got = names[size_t(n)];
      const std::string& full = wanted[size_t(n - 1)];
      if (cut) {
        EXPECT_EQ(got, "") << "length " << length << " name " << n;
        continue;
      }
      // Zero means that got is a prefix of full; a got longer than full would fail as well.
      EXPECT_EQ(full.compare(0, got.size(), got), 0) << "length " << length << " name " << n;
      cut = got != full;
    }
  }
}

// The lines and their ends as each set of rules reads the same bytes: the DOS text rules of
// the game and the editor, and the host's, where a LF alone ends a line too.
TEST(ConfigLineReader, ReadsLinesByTheRulesItIsGiven) {
  using E = LineEnd;
  struct Case {
    const char* what;
    std::string bytes;
    LineRules rules;
    std::vector<std::string> lines;
    std::vector<LineEnd> ends;
  };
  const LineRules host{.lfEndsLine = true};
  // Byte 26 is turned into plain text here, while host leaves that setting at its default. In the
  // table, the literal with byte 26 before b is split in two because "\x1Ab" would be read as one
  // longer hex escape.
  const LineRules everyByte{.lfEndsLine = true, .stopAtByte26 = false};
  const std::vector<Case> cases = {
      {"empty", "", kDosTextLines, {}, {}},
      {"CR LF", "a\r\nb\r\n", kDosTextLines, {"a", "b"}, {E::kCrLf, E::kCrLf}},
      {"CR alone", "a\rb", kDosTextLines, {"a", "b"}, {E::kCr, E::kNone}},
      {"LF is text to DOS", "a\nb\r\n", kDosTextLines, {"a\nb"}, {E::kCrLf}},
      {"LF ends a line on the host", "a\nb\r\n", host, {"a", "b"}, {E::kLf, E::kCrLf}},
      {"LF CR is two ends", "a\n\rb", host, {"a", "", "b"}, {E::kLf, E::kCr, E::kNone}},
      {"empty lines", "\r\n\r\n", host, {"", ""}, {E::kCrLf, E::kCrLf}},
      {"byte 26 ends the file",
       "a\r\n\x1A"
       "b\r\n",
       kDosTextLines,
       {"a"},
       {E::kCrLf}},
      {"byte 26 as text", "a\x1A\r\n", everyByte, {"a\x1A"}, {E::kCrLf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigLineReader reader(c.bytes, c.rules);
    std::vector<std::string> lines;
    std::vector<LineEnd> ends;
    // A final line end does not start another line: "a\r\nb\r\n" gives two lines, and empty input
    // gives none.
    while (!reader.AtEnd()) {
      LineEnd end = LineEnd::kNone;
      lines.emplace_back(reader.Next(&end));
      ends.push_back(end);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(ends, c.ends);
    // Set to a value other than the expected one, so that kNone proves Next() wrote it even past
    // the end.
    LineEnd past = LineEnd::kCrLf;
    EXPECT_EQ(reader.Next(&past), "");
    EXPECT_EQ(past, LineEnd::kNone);
  }
}

}  // namespace
}  // namespace qz

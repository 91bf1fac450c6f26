// The pieces of the import's reading side: line counting, wrapping, categories, entities.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tool/html_text.h"
#include "tool/import_convert.h"
#include "tool/text_stream.h"

namespace qz {
namespace {

// The line of each piece of `text`, and the pieces joined again.
std::vector<int> PieceLines(const std::string& text, std::string& joined) {
  // The const_cast is there because fmemopen takes a plain void pointer; mode "rb" means the text
  // is only read. The text must outlive the stream.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      fmemopen(const_cast<char*>(text.data()), text.size(), "rb"), std::fclose);
  TextStream stream(file.get());
  std::vector<int> lines;
  std::string_view piece;
  joined.clear();
  while (stream.Next(piece)) {
    lines.push_back(stream.Line());
    joined += piece;
  }
  return lines;
}

TEST(TextStream, CrLfAndCrLfEachEndOneLine) {
  std::string joined;
  EXPECT_EQ(PieceLines("a\rb\nc\r\nd", joined), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(joined, "a\rb\nc\r\nd");
  // The line ends are CR, CR LF, LF, LF and CR: the second CR pairs with the LF after it, which
  // makes five lines, not six.
  EXPECT_EQ(PieceLines("\r\r\n\n\n\r", joined), (std::vector<int>{1, 2, 3, 4, 5}));
  // A CR LF across the reader's 64 KiB buffer is still one line end.
  std::string across = std::string(64 * 1024 - 1, 'x') + "\r\nnext\n";
  std::vector<int> lines = PieceLines(across, joined);
  EXPECT_EQ(joined, across);
  EXPECT_EQ(lines.back(), 2);
  EXPECT_EQ(PieceLines("\xEF\xBB\xBFq\n", joined), (std::vector<int>{1}));
  EXPECT_EQ(joined, "q\n");  // the byte order mark is not text
}

TEST(ImportText, LongQuestionsAreWrappedBetweenWordsOrRefused) {
  struct Case {
    std::string text, line1, line2;
    bool fits;
  };
  const std::string w76(76, 'w');
  // In the last row a break at the second space leaves 77 characters before it, and a break at the
  // first leaves 77 after it, so neither way fits in 76.
  const Case cases[] = {
      {"short", "short", "", true},
      {w76, w76, "", true},
      {w76 + " tail", w76, "tail", true},
      {"ab " + w76, "ab", w76, true},
      {w76 + "x tail", "", "", false},     // no space within the first 77
      {"ab " + w76 + "x", "", "", false},  // the rest does not fit
      {"a " + std::string(75, 'b') + " c", "", "", false},
  };
  for (const Case& c : cases) {
    std::string line1, line2;
    bool fits = WrapQuestion(c.text, 76, line1, line2);
    EXPECT_EQ(fits, c.fits) << c.text;
    if (!c.fits) continue;
    EXPECT_EQ(line1, c.line1);
    EXPECT_EQ(line2, c.line2);
  }
}

TEST(ImportText, ACategoryCellIsDigitsOnly) {
  // An expected 0 means refused, as categories run from 1 to 16. "07" passes, but "003" is refused
  // although its value is in range.
  const std::pair<std::string, int> cases[] = {{"1", 1},  {"16", 16}, {"07", 7},  {"0", 0},
                                               {"17", 0}, {"$A", 0},  {"+3", 0},  {" 3", 0},
                                               {"3 ", 0}, {"", 0},    {"003", 0}, {"-1", 0}};
  for (const auto& [cell, expected] : cases) {
    int category = 0;
    bool ok = ParseCategoryCell(cell, category);
    EXPECT_EQ(ok, expected != 0) << "\"" << cell << "\"";
    if (ok) {
      EXPECT_EQ(category, expected);
    }
  }
}

TEST(ImportText, HtmlEntitiesAreDecoded) {
  // The last row stays as it is: an unknown name, a missing semicolon, code point 0 and a
  // surrogate are left as text.
  const std::pair<std::string, std::string> cases[] = {
      {"&quot;A&quot; &amp; &#039;B&#039;", "\"A\" & 'B'"},
      {"Am&eacute;lie &Eacute;", "Am\xC3\xA9lie \xC3\x89"},
      {"&#233;&#xE9;&#XE9;", "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"&ldquo;x&rdquo; &hellip; &euro;", "\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\xA6 \xE2\x82\xAC"},
      {"&nosuch; &amp &#0; &#xD800; AT&T", "&nosuch; &amp &#0; &#xD800; AT&T"},
  };
  for (const auto& [encoded, decoded] : cases) EXPECT_EQ(DecodeHtmlEntities(encoded), decoded);
}

}  // namespace
}  // namespace qz

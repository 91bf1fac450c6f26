#include "editor/search_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "term/console.h"

namespace qz::testing {
namespace {

SearchText Upper(const std::string& text) {
  SearchText t;
  t.Set(text);
  return t;
}

QuestionText Field(const std::string& text) {
  QuestionText t;
  t.Set(text);
  return t;
}

struct ContainsCase {
  const char* upperText;
  const char* field;
  bool found;
};

TEST(ContainsText, MatchesWithoutRegardToTheCaseOfTheField) {
  const ContainsCase cases[] = {
      {"ABC", "ABC", true},
      {"ABC", "Abc", true},
      {"ABC", "xabcx", true},
      {"ABC", "xxxxabc", true},  // last possible start
      {"ABC", "ab c", false},
      {"ABC", "ab", false},  // text longer than the field
      {"ABC", "", false},
      {"", "", true},  // an empty text is found everywhere
      {"", "anything", true},
      {"WHO'S THERE?", "Knock knock, who's there?", true},
      {"1984", "In 1984", true},
      {"\x8E", "\x84", false},  // only a-z change case, not the code page's accented letters
      {"AAB", "aaaab", true},   // a near miss just before the match
  };
  for (const ContainsCase& c : cases)
    EXPECT_EQ(ContainsText(Upper(c.upperText), Field(c.field)), c.found)
        << '"' << c.upperText << "\" in \"" << c.field << '"';
}

TEST(ContainsText, LooksOnlyAtTheSignificantCharacters) {
  // Bytes after the length belong to no text and must not produce a hit.
  QuestionText field = Field("xxxxxxxxxxGHOST");
  field.length = 5;
  EXPECT_FALSE(ContainsText(Upper("GHOST"), field));
  QuestionText full = Field(std::string(76, 'x'));
  full.length = 200;  // beyond the capacity: the whole field, and nothing after it
  EXPECT_TRUE(ContainsText(Upper(std::string(35, 'X')), full));
}

// Many random fields, with leftover bytes after the text and needles that straddle every
// position, against the plainest possible search.
TEST(ContainsText, AgreesWithAPlainSearchOnRandomFields) {
  std::mt19937 rng(7);
  auto randomText = [&](size_t length) {
    static const char alphabet[] = "aAbB c.\x84";
    std::string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    QuestionText field = Field(randomText(76));
    field.length = uint8_t(rng() % 80);  // what follows the text stays as garbage
    std::string text(field.Text());
    std::string needle = randomText(rng() % 5);
    if (!text.empty() && rng() % 2) {  // often a piece of the text itself
      size_t start = rng() % text.size();
      needle = text.substr(start, rng() % 6);
    }
    std::string upperNeedle = UpCase(needle);
    bool expected = UpCase(text).find(upperNeedle) != std::string::npos;
    ASSERT_EQ(ContainsText(Upper(upperNeedle), field), expected)
        << '"' << upperNeedle << "\" in \"" << text << '"';
  }
}

// Whole records, as a search pass sees them: random bytes everywhere, length bytes of any
// value, texts of every length up to the longest a search can ask for, and many places where
// a text's rarest bytes stand as in the text without the rest of it.
TEST(RecordContainsText, AgreesWithAPlainSearchOfEachFieldOnRandomRecords) {
  std::mt19937 rng(11);
  static const char alphabet[] = "aAbBzZ c.\x84";
  auto randomByte = [&] { return alphabet[rng() % (sizeof alphabet - 1)]; };
  for (int round = 0; round < 20000; ++round) {
    // Exactly one record on the heap, so that a read past its end is caught by the sanitizer.
    std::vector<uint8_t> record(kQuestionRecordSize);
    for (uint8_t& byte : record) byte = uint8_t(randomByte());
    std::string fields[3];
    const size_t offsets[] = {kOffsetQuestion1, kOffsetQuestion2, kOffsetAnswer};
    for (int f = 0; f < 3; ++f) {
      record[offsets[f]] = uint8_t(rng() % 3 == 0 ? rng() % 256 : rng() % 77);
      size_t length = std::min<size_t>(record[offsets[f]], kQuestionTextCapacity);
      fields[f].assign(reinterpret_cast<const char*>(&record[offsets[f] + 1]), length);
    }
    std::string needle;
    const std::string& source = fields[rng() % 3];
    if (!source.empty() && rng() % 2) {
      size_t start = rng() % source.size();
      needle = source.substr(start, std::min<size_t>(rng() % 36, kSearchTextCapacity));
    } else {
      for (size_t n = rng() % 36; n > 0; --n) needle += randomByte();
    }
    std::string upperNeedle = UpCase(needle);
    bool expected = false;
    for (const std::string& field : fields)
      expected = expected || UpCase(field).find(upperNeedle) != std::string::npos;
    ASSERT_EQ(RecordContainsText(Upper(upperNeedle), record.data()), expected)
        << '"' << upperNeedle << "\" in \"" << fields[0] << "\" / \"" << fields[1] << "\" / \""
        << fields[2] << '"';
  }
}

}  // namespace
}  // namespace qz::testing

#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(Utf8ToCp437Exact, EveryGlyphComesBackAsItsByte) {
  // Byte 0 shows as a blank and is the one byte that cannot come back.
  for (int b = 1; b < 256; ++b) {
    std::string bytes(1, char(b)), problem;
    std::string utf8 = Cp437ToUtf8(bytes);
    EXPECT_EQ(Utf8ToCp437Exact(utf8, bytes, problem), 0u) << b << " " << problem;
    EXPECT_EQ(bytes, std::string(1, char(b))) << b;
  }
}

TEST(Utf8ToCp437Exact, NamesTheFirstCharacterItCannotTake) {
  struct Case {
    std::string utf8;
    size_t position;
    std::string problem;
  };
  const Case cases[] = {
      {"ab\xE2\x82\xAC", 3, "character U+20AC \"\xE2\x82\xAC\" has no code page 437 form"},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",  // an emoji after accented letters
       5, "character U+1F600 \"\xF0\x9F\x98\x80\" has no code page 437 form"},
      {"a\tb", 2, "control character U+0009 has no code page 437 form"},
      {"a\x7F", 2, "control character U+007F has no code page 437 form"},
      {"\xC2\x85", 1, "control character U+0085 has no code page 437 form"},
      {"ok\xC3", 3, "not valid UTF-8"},            // cut short
      {"\xC0\xAF", 1, "not valid UTF-8"},          // overlong
      {"x\xED\xA0\x80", 2, "not valid UTF-8"},     // a surrogate
      {"\x80", 1, "not valid UTF-8"},              // a lone continuation byte
      {"\xF4\x90\x80\x80", 1, "not valid UTF-8"},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    std::string out, problem;
    EXPECT_EQ(Utf8ToCp437Exact(c.utf8, out, problem), c.position) << c.utf8;
    EXPECT_EQ(problem, c.problem) << c.utf8;
  }
}

}  // namespace
}  // namespace qz

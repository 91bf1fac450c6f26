// Keys from terminals that speak UTF-8, as the bytes arrive, into PC key codes: bytes that
// are no UTF-8 cost only themselves.
#include "term/utf8_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "term/console.h"

namespace qz::testing {
namespace {

struct Utf8Case {
  const char* name;
  std::vector<std::string> chunks;  // as separate reads
  std::vector<int> keys;
};

void PrintTo(const Utf8Case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<int> Decode(const std::vector<std::string>& chunks) {
  Utf8KeyDecoder decoder;
  std::vector<int> keys;
  for (const std::string& chunk : chunks) DecodeUtf8Keys(decoder, chunk, keys);
  return keys;
}

class Utf8Keys : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Keys, BecomePcKeys) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(Decode(c.chunks), c.keys);
  // Byte by byte, as a slow line delivers them, the keys are the same.
  std::vector<std::string> bytes;
  for (const std::string& chunk : c.chunks)
    for (char byte : chunk) bytes.push_back(std::string(1, byte));
  EXPECT_EQ(Decode(bytes), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Keys,
    ::testing::Values(
        Utf8Case{"AsciiEnterAndBackspace",
                 {"Ab 9\r\n\x7f\x08"},
                 {'A', 'b', ' ', '9', kKeyEnter, kKeyEnter, kKeyBackspace, kKeyBackspace}},
        // é is 130 and ═ 205 in code page 437; the euro sign and an emoji have no byte there.
        Utf8Case{"CharactersBecomeCodePage437",
                 {"caf\xC3\xA9 \xE2\x95\x90\xE2\x82\xAC\xF0\x9F\x98\x80!"},
                 {'c', 'a', 'f', 130, ' ', 205, '!'}},
        // Code page 437 has • and ♪ only as bytes 7 and 13, and ⌂ as 127, which would be
        // Rubout: control codes, never typed into a text.
        Utf8Case{"SymbolsOfControlBytesTypeNothing",
                 {"a\xE2\x80\xA2\xE2\x99\xAA\xE2\x8C\x82"
                  "b"},
                 {'a', 'b'}},
        Utf8Case{"CharacterSplitAcrossReads", {"\xC3", "\xA9", "\xE2\x95", "\x90"}, {130, 205}},
        Utf8Case{"StrayByteDroppedAloneEnterKept",
                 {"TR\x8bVIA\r"},
                 {'T', 'R', 'V', 'I', 'A', kKeyEnter}},
        Utf8Case{"UnfinishedCharacterDroppedByTheByteAfterIt",
                 {"\xC3"
                  "A\xE2\x95\rx"},
                 {'A', kKeyEnter, 'x'}},
        Utf8Case{"UnfinishedCharacterAcrossReads", {"\xE2\x95", "B"}, {'B'}},
        Utf8Case{"BytesThatStartNothing",
                 {"\xC0\xC1\xF5\xFF\xFE"
                  "a\x80\xBF"
                  "b"},
                 {'a', 'b'}},
        // Overlong forms, surrogates and code points past U+10FFFF are no characters; what
        // follows them counts.
        Utf8Case{"OverlongFormsDropped",
                 {"\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF"
                  "c"},
                 {'c'}},
        Utf8Case{"SurrogatesDropped",
                 {"\xED\xA0\x80\xED\xBF\xBF"
                  "d"},
                 {'d'}},
        Utf8Case{"PastTheLastCodePointDropped",
                 {"\xF4\x90\x80\x80"
                  "e"},
                 {'e'}},
        Utf8Case{"LastCharactersOfEachLengthAccepted",
                 {"\xC2\xA0\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
                 {255}}),  // U+00A0 is 255; U+FFFF and U+10FFFF have no byte
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::testing

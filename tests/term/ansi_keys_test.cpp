// Keys from terminals that speak ANSI, as the bytes arrive, into PC key codes.
#include "term/ansi_keys.h"

#include <gtest/gtest.h>

#include <ostream>

#include "term/console.h"

namespace qz::testing {
namespace {

constexpr int Ext(ScanCode scan) {
  return ExtendedKey(scan);
}
constexpr int F(int n) {
  return ExtendedKey(uint8_t(kScanF1 + n - 1));
}

struct KeyCase {
  const char* name;
  std::vector<std::string> chunks;  // as separate reads; "" stands for a pause in the input
  std::vector<int> keys;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<int> Decode(const std::vector<std::string>& chunks) {
  AnsiKeyDecoder decoder;
  std::vector<int> keys;
  for (const std::string& chunk : chunks) {
    if (chunk.empty()) {
      FlushAnsiKeys(decoder, keys);
    } else {
      DecodeAnsiKeys(decoder, chunk, keys);
    }
  }
  return keys;
}

class AnsiKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(AnsiKeys, BecomePcKeys) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(Decode(c.chunks), c.keys);
  // Byte by byte, as a slow line delivers them, the keys are the same.
  std::vector<std::string> bytes;
  for (const std::string& chunk : c.chunks) {
    if (chunk.empty()) bytes.push_back("");
    for (char byte : chunk) bytes.push_back(std::string(1, byte));
  }
  EXPECT_EQ(Decode(bytes), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, AnsiKeys,
    ::testing::Values(
        // Byte 255 is telnet's IAC, which a client doubles to send it as data.
        KeyCase{"PlainAndCodePage437Bytes",
                {"aZ9 \t\x82\xC9\xFF\xFF"},
                {'a', 'Z', '9', ' ', '\t', 0x82, 0xC9, 0xFF}},
        KeyCase{"ArrowsBothModes",
                {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD"},
                {Ext(kScanUp), Ext(kScanDown), Ext(kScanRight), Ext(kScanLeft), Ext(kScanUp),
                 Ext(kScanDown), Ext(kScanRight), Ext(kScanLeft)}},
        KeyCase{
            "ArrowWithModifiersIsTheArrow", {"\x1b[1;5A\x1b[1;2D"}, {Ext(kScanUp), Ext(kScanLeft)}},
        KeyCase{"EditingKeypadVt220",
                {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~"},
                {Ext(kScanHome), Ext(kScanInsert), Ext(kScanDelete), Ext(kScanEnd), Ext(kScanPgUp),
                 Ext(kScanPgDn), Ext(kScanHome), Ext(kScanEnd)}},
        KeyCase{"HomeEndXterm",
                {"\x1b[H\x1b[F\x1bOH\x1bOF"},
                {Ext(kScanHome), Ext(kScanEnd), Ext(kScanHome), Ext(kScanEnd)}},
        // ANSI-BBS terminals: End as ESC [ K, Insert as ESC [ @, PgUp/PgDn as ESC [ V / U;
        // Delete arrives as 127 there and so counts as Backspace.
        KeyCase{
            "AnsiBbsKeypad",
            {"\x1b[K\x1b[@\x1b[V\x1b[U\x1b[L"},
            {Ext(kScanEnd), Ext(kScanInsert), Ext(kScanPgUp), Ext(kScanPgDn), Ext(kScanInsert)}},
        KeyCase{"FunctionKeys",
                {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
                {F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10)}},
        KeyCase{"FunctionKeysOtherForms",
                {"\x1b[11~\x1b[14~\x1b[[A\x1b[[E\x1b[1;2P"},
                {F(1), F(4), F(1), F(5), F(1)}},
        KeyCase{"KeysThePcLacksAreDropped",
                {"a\x1b[23~\x1b[24~\x1bOx\x1b[99~\x1b[Z\x1b[[Zb"},
                {'a', 'b'}},
        KeyCase{"BackspaceAsEitherByte", {"\x08\x7f"}, {kKeyBackspace, kKeyBackspace}},
        KeyCase{"CrLfAndCrNulAreOneEnter",
                {"\r", "\n", std::string("\r\n\r\0x", 5)},
                {kKeyEnter, kKeyEnter, kKeyEnter, 'x'}},
        KeyCase{"LfAfterOtherKeysIsEnter", {"a\n\n"}, {'a', kKeyEnter, kKeyEnter}},
        KeyCase{"LoneEscAfterAPause", {"\x1b", ""}, {kKeyEsc}},
        KeyCase{"EscThenKeyTogetherAreBoth", {"\x1bq"}, {kKeyEsc, 'q'}},
        KeyCase{"TwoEscs", {"\x1b\x1b", ""}, {kKeyEsc, kKeyEsc}},
        KeyCase{"EscThenArrow", {"\x1b\x1b[A"}, {kKeyEsc, Ext(kScanUp)}},
        // A sequence that stops in the middle is a key cut in two, not keys to type.
        KeyCase{"UnfinishedSequenceDropped", {"\x1b[1", "", "x"}, {'x'}},
        KeyCase{"SequenceBrokenByAControlByte", {"\x1b[1\r"}, {kKeyEnter}},
        KeyCase{"SequenceBrokenByAHighByte", {"\x1b[\x82"}, {0x82}},
        KeyCase{"OverlongParametersDropped",
                {std::string("\x1b[") + std::string(40, '1') + "~q"},
                {'q'}},
        KeyCase{"SequenceSplitAcrossReads", {"\x1b", "[", "3", "~"}, {Ext(kScanDelete)}},
        // Telnet commands that a BBS passes on from the caller's client are no typing.
        KeyCase{"TelnetOptionNegotiationDropped",
                {"\xFF\xFB\x01\xFF\xFD\x03"
                 "a\xFF\xFC\x22"
                 "b\xFF\xFE\x1F"
                 "c\xFF\xFB\xFF"
                 "d"},
                {'a', 'b', 'c', 'd'}},
        KeyCase{"TelnetSubnegotiationDropped",
                {std::string("x\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0y", 11)},
                {'x', 'y'}},
        KeyCase{"TelnetSubnegotiationKeepsDoubledIacAndEndsAtIacSe",
                {std::string("\xFF\xFA\x18\x00VT\xFF\xFF\xF0\xFF\xF0z", 12)},
                {'z'}},
        KeyCase{"TelnetTwoByteCommandsDropped",
                {"\xFF\xF1"
                 "a\xFF\xF6"
                 "b\xFF\xF9"
                 "c\xFF\xF0"
                 "d"},
                {'a', 'b', 'c', 'd'}},
        KeyCase{"TelnetDoubledIacIsOneByte255",
                {"a\xFF\xFF\xFF\xFF"
                 "b"},
                {'a', 0xFF, 0xFF, 'b'}},
        KeyCase{"TelnetCommandInsideAKeySequence", {"\x1b[\xFF\xFB\x01\x33~"}, {Ext(kScanDelete)}},
        KeyCase{"TelnetCommandBetweenCrAndLfOrNul",
                {std::string("\r\xFF\xFD\x01\n\r\xFF\xF1\x00q", 10)},
                {kKeyEnter, kKeyEnter, 'q'}},
        // IAC WILL inside a subnegotiation cuts it short; its option byte goes with it.
        KeyCase{"TelnetCommandCutsASubnegotiationShort",
                {"\xFF\xFA\x18\x01\xFF\xFB\x01"
                 "a"},
                {'a'}},
        KeyCase{"TelnetCommandAcrossPauses", {"\xFF", "", "\xFD", "", "\x01", "", "a"}, {'a'}},
        // An IAC SB whose IAC SE never comes swallows the keys only for a while.
        KeyCase{"TelnetRunawaySubnegotiationEnds",
                {"\xFF\xFA" + std::string(1025, 'q') + "ok"},
                {'o', 'k'}}),
    [](const auto& info) { return std::string(info.param.name); });

// The window size a telnet client reports (NAWS) among the keys: taken whole, whatever
// bytes it holds (0x13 and 0x1C are XOFF and Ctrl-\ to a terminal, 255 comes doubled).
struct WindowSizeCase {
  const char* name;
  std::vector<std::string> chunks;
  int cols;
  int rows;
  unsigned reports;
  std::vector<int> keys;
};

void PrintTo(const WindowSizeCase& c, std::ostream* out) {
  *out << c.name;
}

class TelnetWindowSizeReport : public ::testing::TestWithParam<WindowSizeCase> {};

TEST_P(TelnetWindowSizeReport, SetsTheSizeAndTypesNothing) {
  const WindowSizeCase& c = GetParam();
  AnsiKeyDecoder decoder;
  std::vector<int> keys;
  for (const std::string& chunk : c.chunks) DecodeAnsiKeys(decoder, chunk, keys);
  EXPECT_EQ(decoder.telnet.windowSize.cols, c.cols);
  EXPECT_EQ(decoder.telnet.windowSize.rows, c.rows);
  EXPECT_EQ(decoder.telnet.windowSize.reports, c.reports);
  EXPECT_EQ(keys, c.keys);
}

std::string Naws(const char* sizeBytes, size_t length) {
  return "\xFF\xFA\x1F" + std::string(sizeBytes, length) + "\xFF\xF0";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetWindowSizeReport,
    ::testing::Values(
        WindowSizeCase{
            "TwentyEightRows", {"a" + Naws("\x00\x50\x00\x1C", 4) + "b"}, 80, 28, 1, {'a', 'b'}},
        WindowSizeCase{"NineteenRows", {Naws("\x00\x50\x00\x13", 4)}, 80, 19, 1, {}},
        WindowSizeCase{"SplitAcrossReads",
                       {"\xFF", std::string("\xFA\x1F\x00", 3), "\x84", std::string("\x00", 1),
                        "\x32\xFF", "\xF0q"},
                       132,
                       50,
                       1,
                       {'q'}},
        WindowSizeCase{"DoubledIacIs255", {Naws("\x00\xFF\xFF\x00\x19", 5)}, 255, 25, 1, {}},
        WindowSizeCase{"LatestReportCounts",
                       {Naws("\x00\x50\x00\x13", 4) + Naws("\x00\x50\x00\x18", 4)},
                       80,
                       24,
                       2,
                       {}},
        // Size 0 is "not known", and a short or other subnegotiation is no size at all.
        WindowSizeCase{"ZeroIsNoReport", {Naws("\x00\x00\x00\x19", 4)}, 0, 0, 0, {}},
        WindowSizeCase{"ShortIsNoReport", {Naws("\x00\x50\x00", 3) + "x"}, 0, 0, 0, {'x'}},
        WindowSizeCase{"LongIsNoReport", {Naws("\x00\x50\x00\x19\x00", 5)}, 0, 0, 0, {}},
        WindowSizeCase{"TerminalTypeIsNoReport",
                       {std::string("\xFF\xFA\x18\x00\x50\x00\x19\xFF\xF0", 9)},
                       0,
                       0,
                       0,
                       {}},
        WindowSizeCase{"CutShortByACommand",
                       {std::string("\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xFB\x01z", 12)},
                       0,
                       0,
                       0,
                       {'z'}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiKeysPending, OnlyWhileASequenceIsOpen) {
  AnsiKeyDecoder decoder;
  std::vector<int> keys;
  DecodeAnsiKeys(decoder, "\x1b[", keys);
  EXPECT_TRUE(AnsiKeysPending(decoder));
  DecodeAnsiKeys(decoder, "A", keys);
  EXPECT_FALSE(AnsiKeysPending(decoder));
  EXPECT_EQ(keys, std::vector<int>{Ext(kScanUp)});
}

}  // namespace
}  // namespace qz::testing

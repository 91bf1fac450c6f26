/*
 * Checks a text console of 80 columns by 25 rows without a real terminal: scripted keys go in
 * through a backend, and the cells, the attribute in force and the cursor, all counted from 1, are
 * read back. Each fixture test starts with a new backend and console; keys queued on the backend
 * later still reach the console's reading calls. Inside a test the state carries over, so the
 * loops over cases set the attribute and clear the screen each time. The tests after those need no
 * console: they cover how a stop becomes an exit code and message, upper-casing, the code page 437
 * mapping and the key script parser.
 */
#include "term/console.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "support/scripted_console.h"
#include "support/test_support.h"

namespace qz {
namespace {

using testing::Script;
using testing::Utf8ToCp437;

struct ConsoleFixture : ::testing::Test {
  // Members are built in the order declared, and con is built from keys, so keys must stay first.
  ScriptedBackend keys;
  Console con{keys};
};

TEST_F(ConsoleFixture, FillingToColumn78OfRow24NeverScrolls) {
  con.Clear();
  // 1918 is 23 full rows of 80 (1840) plus 78 cells of row 24, which leaves the cursor at column
  // 79 of that row.
  for (int i = 0; i < 1918; ++i) con.WriteChar(uint8_t('A' + i % 26));
  EXPECT_EQ(con.WhereX(), 79);
  EXPECT_EQ(con.WhereY(), 24);
  EXPECT_EQ(con.Screen().At(1, 1).ch, 'A');  // nothing scrolled away
  EXPECT_EQ(con.Screen().At(79, 24).ch, ' ');
}

TEST_F(ConsoleFixture, WritingIntoTheLastCellScrollsOneRow) {
  con.SetAttr(0x1E);
  con.Clear();
  con.WriteAt(1, 1, "top");
  con.WriteAt(1, 2, "second");
  con.SetAttr(0x2F);
  // The cell is filled first, then the cursor has no row to wrap to and the screen moves up: X
  // lands in row 24, "second" in row 1, and "top" is lost. The attribute was changed after Clear
  // so that the new bottom row shows which one it was filled with.
  con.WriteAt(80, 25, "X");
  const ScreenModel& screen = con.Screen();
  EXPECT_EQ(testing::TrimRight(screen.RowBytes(1)), "second");
  EXPECT_EQ(screen.At(80, 24).ch, 'X');
  EXPECT_EQ(screen.At(80, 24).attr, 0x2F);
  EXPECT_EQ(testing::TrimRight(screen.RowBytes(25)), "");
  EXPECT_EQ(screen.At(1, 25).attr, 0x2F) << "new row takes the current attribute";
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 25);
}

TEST_F(ConsoleFixture, WritingPastColumn80WrapsToTheNextRow) {
  con.Clear();
  // a, b and c fill columns 78 to 80; d goes to column 1 of row 4, leaving the cursor at column 2.
  con.WriteAt(78, 3, "abcd");
  EXPECT_EQ(con.Screen().Text(78, 3, 3), "abc");
  EXPECT_EQ(con.Screen().At(1, 4).ch, 'd');
  EXPECT_EQ(con.WhereX(), 2);
  EXPECT_EQ(con.WhereY(), 4);
}

TEST_F(ConsoleFixture, ControlCodesMoveTheCursorAndAreNotShown) {
  struct Case {
    const char* name;
    int startCol, startRow;
    uint8_t code;
    int col, row;
  };
  const Case cases[] = {
      {"bell", 10, 5, 7, 10, 5},
      {"backspace", 10, 5, 8, 9, 5},
      {"backspace at column 1", 1, 5, 8, 1, 5},
      {"line feed", 10, 5, 10, 10, 6},
      {"carriage return", 10, 5, 13, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con.SetAttr(7);
    con.Clear();
    con.GotoXY(c.startCol, c.startRow);
    con.WriteChar(c.code);
    EXPECT_EQ(con.WhereX(), c.col);
    EXPECT_EQ(con.WhereY(), c.row);
    // A code drawn as a glyph would leave something other than blanks in the starting row.
    EXPECT_EQ(testing::TrimRight(con.Screen().RowBytes(c.startRow)), "");
  }
}

TEST_F(ConsoleFixture, LineFeedOnTheLastRowScrolls) {
  con.Clear();
  con.WriteAt(1, 1, "gone");
  con.WriteAt(1, 2, "stays");
  con.GotoXY(7, 25);
  con.WriteChar(10);
  EXPECT_EQ(testing::TrimRight(con.Screen().RowBytes(1)), "stays");
  EXPECT_EQ(con.WhereY(), 25);
  EXPECT_EQ(con.WhereX(), 7);
  // NewLine returns to column 1 as well, where the bare line feed above kept column 7.
  con.NewLine();
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 25);
  EXPECT_EQ(con.Screen().At(1, 23).ch, ' ');
}

TEST_F(ConsoleFixture, OtherControlBytesAreVisibleGlyphs) {
  con.Clear();
  // The escape byte takes a cell like any other character, so the sequence clears nothing and the
  // cursor ends four columns on.
  con.WriteAt(1, 1, "\x1b[2J");
  EXPECT_EQ(con.Screen().Text(1, 1, 4), "\x1b[2J");
  EXPECT_EQ(con.WhereX(), 5);
  EXPECT_EQ(Cp437ToUtf8("\x1b"), "\u2190");
}

TEST_F(ConsoleFixture, GlyphWritesShowControlCodesAndStillWrapAndScroll) {
  con.SetAttr(0x1E);
  con.Clear();
  // Writing an empty text only places the cursor, here at (3,5).
  con.WriteAt(3, 5, "");
  // The explicit length keeps the final zero byte, which a plain literal would lose. Seven bytes
  // fill columns 3 to 9.
  con.WriteGlyphs(std::string("a\a\b\n\rz\0", 7));
  EXPECT_EQ(con.Screen().Text(3, 5, 7), std::string("a\a\b\n\rz\0", 7));
  EXPECT_EQ(con.Screen().At(9, 5).attr, 0x1E);
  EXPECT_EQ(con.WhereX(), 10);
  EXPECT_EQ(con.WhereY(), 5);

  // Past column 80 and into (80,25) exactly as Write goes.
  con.GotoXY(79, 25);
  // The first byte goes to (79,25) and the second to (80,25), which scrolls; the third then starts
  // the new row 25. The "a" written in row 5 has moved to row 4.
  con.WriteGlyphs("\r\n\b");
  EXPECT_EQ(con.Screen().At(79, 24).ch, '\r') << "scrolled up one row";
  EXPECT_EQ(con.Screen().At(80, 24).ch, '\n');
  EXPECT_EQ(con.Screen().At(1, 25).ch, '\b');
  EXPECT_EQ(con.Screen().At(3, 4).ch, 'a');
  EXPECT_EQ(con.WhereX(), 2);
  EXPECT_EQ(con.WhereY(), 25);
}

TEST_F(ConsoleFixture, AttributeOperationsSetTheirBits) {
  con.SetAttr(0x17);
  // The background bits 0x10 stay, the low four bits become E and the blink bit 0x80 is set,
  // giving 0x9E. TextBackground then replaces only bits 4 to 6, and LowVideo clears only bit 3, so
  // blink survives both.
  con.TextColor(0x8E);  // yellow, blinking
  EXPECT_EQ(con.Attr(), 0x9E);
  con.TextBackground(3);
  EXPECT_EQ(con.Attr(), 0xBE);
  con.LowVideo();
  EXPECT_EQ(con.Attr(), 0xB6);
  con.Clear();
  EXPECT_EQ(con.Screen().At(40, 12).attr, 0xB6);
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 1);
}

TEST_F(ConsoleFixture, StartupAttributeComesFromTheCellUnderTheCursorWithoutBlink) {
  // A blinking cell at (3,2), as whatever ran before left it; the attribute in force differs.
  con.SetAttr(0x9F);
  con.WriteAt(3, 2, "x");
  con.SetAttr(0x07);
  // The write left the cursor one column further on, so it has to go back onto the cell that
  // Prepare reads: 0x9F without 0x80 is 0x1F.
  con.GotoXY(3, 2);
  con.Prepare();
  EXPECT_EQ(con.Attr(), 0x1F);
}

TEST_F(ConsoleFixture, WriteIntHasNoLeadingBlanks) {
  con.Clear();
  con.WriteInt(-42);
  con.WriteInt(7);
  EXPECT_EQ(con.Screen().Text(1, 1, 5), "-427 ");
}

TEST_F(ConsoleFixture, ExtendedKeysArriveAsZeroThenScanCode) {
  keys.Extended(kScanRight);
  keys.Type("x");
  // One extended key takes two reads. A caller that ignores the zero would take the scan code 77
  // for the letter M.
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_EQ(con.ReadKey(), 77);
  EXPECT_EQ(con.ReadKey(), 'x');
}

TEST_F(ConsoleFixture, WaitAnyKeyTakesAnExtendedKeyWhole) {
  keys.Extended(kScanPgDn);
  keys.Type("n");
  // If only the zero were taken, the next read would return the scan code instead of "n".
  con.WaitAnyKey();
  EXPECT_EQ(con.ReadKey(), 'n');
}

// The capacity limits what is delivered, not what is echoed: with 4, "12345" shows whole but
// returns "1234". Esc drops all typed so far, extended keys are ignored, and Backspace on an empty
// line does not move left of the start.
TEST_F(ConsoleFixture, ReadLineCases) {
  struct Case {
    const char* script;
    int capacity;
    const char* delivered;
    const char* echoed;
  };
  const Case cases[] = {
      {"12345<Enter>", 4, "1234", "12345"},
      {"ab<Bs>c<Enter>", 4, "ac", "ac"},
      {"abc<Esc>xy<Enter>", 4, "xy", "xy"},
      {"<Left>7<Del><Enter>", 4, "7", "7"},
      {"<Enter>", 4, "", ""},
      {"<Bs><Bs>9<Enter>", 2, "9", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    con.SetAttr(7);
    con.Clear();
    Script(keys, c.script);
    con.GotoXY(10, 5);
    EXPECT_EQ(con.ReadLine(c.capacity), c.delivered);
    EXPECT_EQ(testing::TrimRight(con.Screen().Text(10, 5, 20)), c.echoed);
    EXPECT_EQ(con.WhereX(), 1) << "Enter moves to column 1 of the next row";
    EXPECT_EQ(con.WhereY(), 6);
  }
}

TEST_F(ConsoleFixture, RunningOutOfScriptedKeysStopsTheRun) {
  try {
    // No keys were queued, so the read must throw rather than wait. Only ProgramStop is caught;
    // any other exception fails the test.
    con.ReadKey();
    FAIL() << "expected a stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitCode, kExitScriptExhausted);
  }
}

TEST(RunToOutcome, AStopEndsTheRunWithItsCodeAndMessage) {
  struct Case {
    const char* what;
    bool stop;
    std::string message;
    int exitCode;
    std::vector<std::string> afterword;
  };
  const Case cases[] = {
      {"finished", false, "", 0, {"kept"}},
      {"stopped with a message", true, "Runtime error 5", 7, {"kept", "Runtime error 5"}},
      {"stopped without one", true, "", 7, {"kept"}},
  };
  for (const Case& c : cases) {
    bool ranOn = false;
    // The body fills the outcome it is handed, so lines added before a stop are kept. The stop's
    // message follows them, unless it is empty.
    ProgramOutcome outcome = RunToOutcome([&](ProgramOutcome& partial) {
      partial.afterword.push_back("kept");
      if (c.stop) throw ProgramStop{7, c.message};
      ranOn = true;
    });
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(outcome.afterword, c.afterword) << c.what;
    EXPECT_EQ(ranOn, !c.stop) << c.what;
  }
}

TEST(UpCase, ChangesOnlyAsciiLetters) {
  // The characters next to the letter ranges and the bytes above 127 must come through unchanged.
  EXPECT_EQ(UpCase(std::string_view("abz{`@AZ\x84\xe1")), "ABZ{`@AZ\x84\xe1");
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int b = 1; b < 256; ++b) {
    char32_t cp = Cp437ToUnicode(uint8_t(b));
    // Bytes 1 to 31 need only show as something outside ASCII; their way back is not checked.
    if (b < 32) {
      EXPECT_GE(cp, 0x80u) << "control byte " << b << " must show as a glyph";
      continue;
    }
    EXPECT_EQ(UnicodeToCp437(cp), b) << "byte " << b;
  }
  EXPECT_EQ(Cp437ToUnicode(201), U'\u2554');
  EXPECT_EQ(Cp437ToUnicode(205), U'\u2550');
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1) << "the euro sign has no byte";
  // The two bytes of é become the single byte 0x82, and the three of the euro sign a single
  // question mark.
  EXPECT_EQ(Utf8ToCp437("caf\xc3\xa9 \xe2\x82\xac"), "caf\x82 ?");
}

TEST(KeyScript, ParsesNamedKeysAndRejectsMalformedOnes) {
  std::vector<int> keys;
  // Names are read in either case, "<<" stands for one "<", and a number in brackets is the byte
  // itself. The script therefore yields six keys, the last of them 200.
  ASSERT_TRUE(ParseKeyScript("a<Enter><del><F10><<<200>", keys));
  EXPECT_EQ(keys, (std::vector<int>{'a', 13, ExtendedKey(83), ExtendedKey(68), '<', 200}));
  for (const char* bad : {"<Enter", "<nope>", "<256>", "<F11>"}) {
    std::vector<int> ignored;
    EXPECT_FALSE(ParseKeyScript(bad, ignored)) << bad;
  }
}

}  // namespace
}  // namespace qz

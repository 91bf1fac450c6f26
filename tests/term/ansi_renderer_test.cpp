// The code page 437 renderer: the exact bytes for small screen changes, and random
// changes read back through a terminal that knows only the sequences the renderer may send.
#include "term/ansi_renderer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "support/ansi_screen.h"

namespace qz::testing {
namespace {

// A terminal that already shows a blank grey-on-black screen with the cursor at the top left.
AnsiPicture BlankPicture() {
  AnsiPicture shown;
  ScreenModel blank;
  RenderAnsi(blank, shown);
  return shown;
}

struct Put {
  int col;
  int row;
  std::string text;
  uint8_t attr = 7;
};

struct RenderCase {
  const char* name;
  std::vector<Put> before;  // on the terminal already
  std::vector<Put> after;   // written over it for the render under test
  int cursorCol;
  int cursorRow;
  std::string bytes;
};

void PrintTo(const RenderCase& c, std::ostream* out) {
  *out << c.name;
}

void Apply(ScreenModel& model, const std::vector<Put>& puts) {
  for (const Put& put : puts)
    for (size_t i = 0; i < put.text.size(); ++i)
      model.cells[put.row - 1][put.col - 1 + i] = Cell{uint8_t(put.text[i]), put.attr};
}

class AnsiRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(AnsiRender, SendsTheseBytes) {
  const RenderCase& c = GetParam();
  ScreenModel model;
  Apply(model, c.before);
  AnsiPicture shown = BlankPicture();
  RenderAnsi(model, shown);
  Apply(model, c.after);
  model.col = c.cursorCol;
  model.row = c.cursorRow;
  EXPECT_EQ(RenderAnsi(model, shown), c.bytes);
  // Nothing changed since: nothing more to send.
  EXPECT_EQ(RenderAnsi(model, shown), "");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AnsiRender,
    ::testing::Values(
        RenderCase{"NothingChanged", {}, {}, 1, 1, ""},
        RenderCase{"TextThenCursorWhereItStands", {}, {{5, 3, "Hi"}}, 7, 3, "\x1b[3;5HHi"},
        RenderCase{"CursorOnlyToColumnOne", {}, {}, 1, 12, "\x1b[12H"},
        RenderCase{
            "CursorForwardIsShorterThanAPosition", {}, {{5, 3, "a"}}, 40, 3, "\x1b[3;5Ha\x1b[34C"},
        RenderCase{"OnlyTheChangedCells",
                   {{1, 2, "Question 41 of 1200"}},
                   {{10, 2, "42"}},
                   1,
                   1,
                   "\x1b[2;11H2\x1b[H"},
        // One unchanged cell between two changes is cheaper to write again than to skip.
        RenderCase{"ShortGapWrittenAgain",
                   {{1, 4, "abc"}},
                   {{1, 4, "x"}, {3, 4, "z"}},
                   4,
                   4,
                   "\x1b[4Hxbz"},
        RenderCase{"GapNeedingAnotherColourIsSkipped",
                   {{1, 4, "a"}, {2, 4, "b", 0x1E}},
                   {{1, 4, "x"}, {3, 4, "z"}},
                   4,
                   4,
                   "\x1b[4H\x1b[0;37;40mx\x1b[Cz"},
        // PC yellow is brown made bright; PC blue is ANSI 4.
        RenderCase{
            "BrightForegroundAndBackground", {}, {{1, 1, "A", 0x1E}}, 1, 1, "\x1b[1;33;44mA\x1b[H"},
        RenderCase{"OnlyTheColourThatChanges",
                   {},
                   {{1, 1, "A", 0x1E}, {2, 1, "B", 0x1F}, {3, 1, "C", 0x4F}},
                   4,
                   1,
                   "\x1b[1;33;44mA\x1b[37mB\x1b[41mC"},
        // Bright and blink can only be turned off by a reset, which restates the colours.
        RenderCase{"BrightOffResets",
                   {},
                   {{1, 1, "A", 0x0F}, {2, 1, "B", 0x07}},
                   3,
                   1,
                   "\x1b[1mA\x1b[0;37;40mB"},
        RenderCase{"Blink", {}, {{1, 1, "!", 0x8F}}, 2, 1, "\x1b[1;5m!"},
        RenderCase{"BlinkOffResets",
                   {},
                   {{1, 1, "A", 0xCE}, {2, 1, "B", 0x4E}},
                   3,
                   1,
                   "\x1b[1;5;33;41mA\x1b[0;1;33;41mB"},
        // A blank looks the same in any foreground: only its background matters.
        RenderCase{"BlankInAnotherForegroundIsNotSent", {}, {{1, 1, "  ", 0x0E}}, 1, 1, ""},
        RenderCase{"BlankOnAnotherBackground", {}, {{1, 1, " ", 0x17}}, 2, 1, "\x1b[44m "},
        RenderCase{"BoxGlyphsAsCodePage437Bytes",
                   {},
                   {{1, 1, "\xC9\xCD\xBB\xB0"}},
                   5,
                   1,
                   "\xC9\xCD\xBB\xB0"},
        RenderCase{"ControlBytesAsStandIns",
                   {},
                   {{1, 1, std::string("\x1b[2J\x07\x08\x00\x7F\x1A\x10", 10)}},
                   11,
                   1,
                   std::string("<[2J\xF9\xDB ^>>")},
        // The last column leaves the cursor where terminals disagree, so the next cell is
        // reached by a full position.
        RenderCase{
            "LastColumnThenNextRow", {}, {{80, 1, "a"}, {1, 2, "b"}}, 2, 2, "\x1b[79Ca\x1b[2Hb"},
        RenderCase{"BottomRightCell", {}, {{80, 25, "z"}}, 1, 1, "\x1b[25;80Hz\x1b[H"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiRenderFirst, ClearsThenPaintsOnlyWhatIsNotBlank) {
  ScreenModel model;
  Apply(model, {{1, 1, "Top", 0x1F}, {78, 25, "end"}});
  model.col = 2;
  model.row = 2;
  AnsiPicture shown;
  EXPECT_EQ(RenderAnsi(model, shown),
            "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[1;44mTop\x1b[25;78H\x1b[0;37;40mend\x1b[2;2H");
  // After a resize the backend forgets the picture: everything comes again.
  shown.known = false;
  EXPECT_EQ(RenderAnsi(model, shown).substr(0, 14), "\x1b[0;37;40m\x1b[2J");
}

TEST(AnsiStandIns, NoByteOfTheControlRangeGoesOut) {
  for (int ch = 0; ch < 256; ++ch) {
    uint8_t sent = AnsiVisibleByte(uint8_t(ch));
    EXPECT_TRUE(sent >= 32 && sent != 127) << "byte " << ch << " sent as " << int(sent);
    if (ch >= 32 && ch != 127) {
      EXPECT_EQ(sent, ch);
    }
  }
}

// Random screens, rendered one after another (with a forgotten picture now and then, as
// after a resize), always leave the terminal showing what the model holds: all of it on a
// terminal of 25 rows, and on one of 24 the rows the view chooses for the cursor, with
// nothing ever sent to a 25th row.
class AnsiRenderRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(AnsiRenderRoundTrip, TheTerminalShowsTheModelAfterEveryRender) {
  const int terminalRows = GetParam();
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> col(1, kScreenCols);
  std::uniform_int_distribution<int> row(1, kScreenRows);
  const uint8_t palette[] = {0x07, 0x0F, 0x1E, 0x1F, 0x3F, 0x4E, 0x8F, 0xCE, 0x70};
  std::uniform_int_distribution<int> colour(0, int(std::size(palette)) - 1);
  ScreenModel model;
  AnsiPicture shown;
  AnsiScreen terminal;
  ScreenView view;
  for (int round = 0; round < 300; ++round) {
    int changes = round % 10 == 0 ? 2000 : round % 7;
    for (int i = 0; i < changes; ++i) {
      uint8_t ch = byte(random) < 96 ? ' ' : uint8_t(byte(random));
      model.cells[row(random) - 1][col(random) - 1] = Cell{ch, palette[colour(random)]};
    }
    model.col = col(random);
    model.row = row(random);
    if (round % 50 == 49) shown.known = false;
    view = ViewOnTerminal(view, model.row, terminalRows);
    terminal.Feed(RenderAnsi(model, shown, view));
    ASSERT_EQ(terminal.unexpected, "") << "round " << round;
    ASSERT_EQ(terminal.col, model.col) << "round " << round;
    ASSERT_EQ(terminal.row, model.row - view.firstRow + 1) << "round " << round;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        const Cell& got = terminal.cells[r - 1][c - 1];
        if (r > view.rows) {
          ASSERT_EQ(got.ch, ' ') << "round " << round << " at " << c << "," << r;
          continue;
        }
        const Cell& want = model.At(c, view.firstRow + r - 1);
        uint8_t glyph = AnsiVisibleByte(want.ch);
        ASSERT_EQ(got.ch, glyph) << "round " << round << " at " << c << "," << r;
        uint8_t mask = glyph == ' ' ? 0x70 : 0xFF;
        ASSERT_EQ(got.attr & mask, want.attr & mask)
            << "round " << round << " at " << c << "," << r;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalRows, AnsiRenderRoundTrip, ::testing::Values(25, 24),
                         [](const auto& info) { return "Rows" + std::to_string(info.param); });

struct ChoiceCase {
  TerminalCharset charset;
  bool localeIsUtf8;
  const char* term;
  bool cp437;
};

TEST(AnsiTerminalChoice, FollowsTheFlagThenLocaleAndTerm) {
  const ChoiceCase cases[] = {
      {TerminalCharset::kCp437, true, "xterm-256color", true},
      {TerminalCharset::kUtf8, false, "ansi-bbs", false},
      {TerminalCharset::kAuto, false, "ansi-bbs", true},
      {TerminalCharset::kAuto, false, "pcansi", true},
      {TerminalCharset::kAuto, false, "ansi", true},
      {TerminalCharset::kAuto, false, "syncterm", true},
      {TerminalCharset::kAuto, true, "ansi-bbs", false},
      {TerminalCharset::kAuto, false, "xterm", false},
      {TerminalCharset::kAuto, false, "", false},
      {TerminalCharset::kAuto, false, "ansi-bbs-extra", false},
  };
  for (const ChoiceCase& c : cases)
    EXPECT_EQ(UseCp437Terminal(c.charset, c.localeIsUtf8, c.term), c.cp437)
        << int(c.charset) << " " << c.localeIsUtf8 << " " << c.term;
}

}  // namespace
}  // namespace qz::testing

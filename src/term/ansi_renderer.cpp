#include "term/ansi_renderer.h"

#include <algorithm>
#include <array>

namespace qz {

namespace {

// Printable stand-ins for the control range, after the PC glyph of each byte:
// blank ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ / ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
constexpr uint8_t kStandIns[32] = {' ',  'o', 'O', '*', '*', '*', '*',  0xF9, 0xDB, 'o', 0xDB,
                                   'o',  'o', 'd', 'd', '*', '>', '<',  '|',  '!',  'P', 'S',
                                   0xDC, '|', '^', 'v', '>', '<', 0xC0, '-',  '^',  'v'};
constexpr uint8_t kDeleteStandIn = '^';  // ⌂

// PC colour numbers (blue = 1, red = 4) to ANSI's (red = 1, blue = 4).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t kBright = 0x08;
constexpr uint8_t kBlink = 0x80;
constexpr uint8_t kBackground = 0x70;

// What decides how a cell looks: the byte sent, and for a blank only its background.
Cell Look(const Cell& cell) {
  uint8_t byte = AnsiVisibleByte(cell.ch);
  if (byte == ' ') return Cell{' ', uint8_t(cell.attr & kBackground)};
  return Cell{byte, cell.attr};
}

// Whether the terminal's SGR state `sgr` draws `cell` as it should look.
bool SgrFits(int sgr, const Cell& cell) {
  if (sgr < 0) return false;
  if (AnsiVisibleByte(cell.ch) == ' ') return (sgr & kBackground) == (cell.attr & kBackground);
  return sgr == cell.attr;
}

// Bright and blink can only be switched off by a reset, which then restates everything.
std::string Sgr(int from, uint8_t to) {
  int fg = to & 7;
  int bg = (to >> 4) & 7;
  bool bright = (to & kBright) != 0;
  bool blink = (to & kBlink) != 0;
  std::string params;
  auto add = [&](int n) {
    if (!params.empty()) params += ';';
    params += std::to_string(n);
  };
  bool reset = from < 0 || ((from & kBright) && !bright) || ((from & kBlink) && !blink);
  if (reset) add(0);
  if (bright && (reset || !(from & kBright))) add(1);
  if (blink && (reset || !(from & kBlink))) add(5);
  if (reset || fg != (from & 7)) add(30 + kPcToAnsi[fg]);
  if (reset || bg != ((from >> 4) & 7)) add(40 + kPcToAnsi[bg]);
  return "\x1b[" + params + "m";
}

std::string CursorPosition(int col, int row) {
  if (col == 1 && row == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

std::string CursorForward(int count) {
  return count == 1 ? "\x1b[C" : "\x1b[" + std::to_string(count) + "C";
}

void WriteCell(std::string& out, AnsiPicture& shown, const Cell& cell) {
  out += char(AnsiVisibleByte(cell.ch));
  shown.cells[shown.row - 1][shown.col - 1] = cell;
  // Past the last column terminals differ (some wrap, some stay), so the next cell is
  // reached by an explicit move.
  shown.col = shown.col < kScreenCols ? shown.col + 1 : 0;
}

// Writing the cells in between is cheaper than a move when they are few and need no
// colour change; they look the same either way.
bool FillGap(std::string& out, AnsiPicture& shown, const ScreenModel& model, int col,
             size_t moveCost) {
  int gap = col - shown.col;
  if (size_t(gap) > moveCost) return false;
  for (int c = shown.col; c < col; ++c)
    if (!SgrFits(shown.attr, model.At(c, shown.row))) return false;
  while (shown.col < col) WriteCell(out, shown, model.At(shown.col, shown.row));
  return true;
}

void MoveTo(std::string& out, AnsiPicture& shown, const ScreenModel& model, int col, int row) {
  if (shown.row == row && shown.col == col) return;
  std::string jump = CursorPosition(col, row);
  if (shown.row == row && shown.col > 0 && col > shown.col) {
    std::string forward = CursorForward(col - shown.col);
    if (FillGap(out, shown, model, col, std::min(forward.size(), jump.size()))) return;
    if (forward.size() < jump.size()) jump = forward;
  }
  out += jump;
  shown.col = col;
  shown.row = row;
}

void ClearScreen(std::string& out, AnsiPicture& shown) {
  constexpr uint8_t kGreyOnBlack = 0x07;
  // Colours stated rather than reset: the terminal's default background may not be black.
  out += "\x1b[0;37;40m\x1b[2J";
  for (auto& line : shown.cells) line.fill(Cell{' ', kGreyOnBlack});
  shown.attr = kGreyOnBlack;
  shown.col = 0;  // some terminals home the cursor on a clear, others leave it
  shown.row = 0;
  shown.known = true;
}

}  // namespace

uint8_t AnsiVisibleByte(uint8_t ch) {
  if (ch < 32) return kStandIns[ch];
  if (ch == 127) return kDeleteStandIn;
  return ch;
}

namespace {

// The first `rows` rows of `model`, which the terminal shows from its top.
std::string RenderRows(const ScreenModel& model, AnsiPicture& shown, int rows) {
  std::string out;
  if (!shown.known) ClearScreen(out, shown);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell& want = model.At(col, row);
      if (Look(want) == Look(shown.cells[row - 1][col - 1])) continue;
      MoveTo(out, shown, model, col, row);
      if (!SgrFits(shown.attr, want)) {
        out += Sgr(shown.attr, want.attr);
        shown.attr = want.attr;
      }
      WriteCell(out, shown, want);
    }
  }
  MoveTo(out, shown, model, model.col, model.row);
  return out;
}

}  // namespace

std::string RenderAnsi(const ScreenModel& model, AnsiPicture& shown, const ScreenView& view) {
  if (view == ScreenView{}) return RenderRows(model, shown, kScreenRows);
  const int rows = std::clamp(view.rows, 1, kScreenRows);
  const int first = std::clamp(view.firstRow, 1, kScreenRows - rows + 1);
  ScreenModel visible;
  for (int row = 0; row < rows; ++row)
    visible.cells[size_t(row)] = model.cells[size_t(first - 1 + row)];
  visible.col = model.col;
  visible.row = std::clamp(model.row - first + 1, 1, rows);
  return RenderRows(visible, shown, rows);
}

std::string_view AnsiStartSequence() {
  return "\x1b[?7l";
}

std::string_view AnsiRestoreSequence() {
  return "\x1b[0m\x1b[?7h\x1b[25H\r\n";
}

bool UseCp437Terminal(TerminalCharset charset, bool localeIsUtf8, std::string_view term) {
  switch (charset) {
    case TerminalCharset::kCp437:
      return true;
    case TerminalCharset::kUtf8:
      return false;
    case TerminalCharset::kAuto:
      break;
  }
  return !localeIsUtf8 && IsAnsiBbsTerminal(term);
}

bool IsAnsiBbsTerminal(std::string_view term) {
  constexpr std::array<std::string_view, 4> kAnsiBbsTerminals = {"ansi-bbs", "pcansi", "ansi",
                                                                 "syncterm"};
  return std::find(kAnsiBbsTerminals.begin(), kAnsiBbsTerminals.end(), term) !=
         kAnsiBbsTerminals.end();
}

}  // namespace qz

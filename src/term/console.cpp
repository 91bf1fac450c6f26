#include "term/console.h"

#include <algorithm>

namespace qz {

namespace {
constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;
// DOS line input keeps at most this many typed characters before cutting to the capacity.
constexpr int kLineBufferLimit = 127;
}  // namespace

std::string ScreenModel::RowBytes(int line) const {
  return Text(1, line, kScreenCols);
}

std::string ScreenModel::Text(int column, int line, int count) const {
  std::string out;
  for (int c = column; c < column + count && c <= kScreenCols; ++c) out += char(At(c, line).ch);
  return out;
}

Console::Console(ConsoleBackend& backend) : backend_(backend) {}

void Console::Prepare() {
  screen_.attr = screen_.At(screen_.col, screen_.row).attr & 0x7F;
}

void Console::Clear() {
  for (auto& line : screen_.cells) line.fill(Cell{' ', screen_.attr});
  screen_.col = 1;
  screen_.row = 1;
}

void Console::GotoXY(int column, int line) {
  if (column < 1 || column > kScreenCols || line < 1 || line > kScreenRows) return;
  screen_.col = column;
  screen_.row = line;
}

void Console::TextColor(uint8_t color) {
  screen_.attr = uint8_t((screen_.attr & 0x70) | (color & 0x8F));
}

void Console::TextBackground(uint8_t color) {
  screen_.attr = uint8_t((screen_.attr & 0x8F) | ((color & 0x07) << 4));
}

void Console::ScrollUp() {
  std::move(screen_.cells.begin() + 1, screen_.cells.end(), screen_.cells.begin());
  screen_.cells.back().fill(Cell{' ', screen_.attr});
}

void Console::LineFeed() {
  if (screen_.row == kScreenRows) {
    ScrollUp();
  } else {
    ++screen_.row;
  }
}

void Console::PutVisible(uint8_t ch) {
  screen_.cells[screen_.row - 1][screen_.col - 1] = Cell{ch, screen_.attr};
  if (screen_.col < kScreenCols) {
    ++screen_.col;
    return;
  }
  screen_.col = 1;
  LineFeed();
}

void Console::WriteChar(uint8_t ch) {
  switch (ch) {
    case kBell:
      return;
    case kBackspace:
      if (screen_.col > 1) --screen_.col;
      return;
    case kLineFeed:
      LineFeed();
      return;
    case kCarriageReturn:
      screen_.col = 1;
      return;
    default:
      PutVisible(ch);
  }
}

void Console::Write(std::string_view bytes) {
  for (char ch : bytes) WriteChar(uint8_t(ch));
}

void Console::WriteGlyphs(std::string_view bytes) {
  for (char ch : bytes) PutVisible(uint8_t(ch));
}

void Console::WriteInt(long value) {
  Write(std::to_string(value));
}

void Console::WriteAt(int column, int line, std::string_view bytes) {
  GotoXY(column, line);
  Write(bytes);
}

void Console::NewLine() {
  screen_.col = 1;
  LineFeed();
}

uint8_t Console::ReadKey() {
  if (pendingScan_ >= 0) {
    uint8_t scan = uint8_t(pendingScan_);
    pendingScan_ = -1;
    return scan;
  }
  int key = backend_.NextKey(screen_);
  if (key >= kExtendedBase) {
    pendingScan_ = key - kExtendedBase;
    return 0;
  }
  return uint8_t(key);
}

void Console::WaitAnyKey() {
  if (ReadKey() == 0) ReadKey();
}

std::string Console::ReadLine(int capacity) {
  std::string line;
  for (;;) {
    uint8_t key = ReadKey();
    if (key == 0) {
      ReadKey();  // extended keys do not edit the line
      continue;
    }
    if (key == kKeyEnter) break;
    if (key == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
      continue;
    }
    if (key == kKeyEsc) {
      for (size_t i = 0; i < line.size(); ++i) Write("\b \b");
      line.clear();
      continue;
    }
    if (key < 32 || int(line.size()) >= kLineBufferLimit) continue;
    line += char(key);
    WriteChar(key);
  }
  NewLine();
  if (int(line.size()) > capacity) line.resize(std::max(capacity, 0));
  return line;
}

void Console::Delay(int milliseconds) {
  backend_.Delay(screen_, milliseconds);
}

bool ReadYesNo(Console& console) {
  for (;;) {
    uint8_t key = console.ReadKey();
    if (key == 0) {
      console.ReadKey();
      continue;
    }
    key = UpCase(key);
    if (key == 'Y' || key == 'N') return key == 'Y';
  }
}

std::string UpCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = char(UpCase(uint8_t(ch)));
  return out;
}

}  // namespace qz

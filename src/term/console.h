// The text console both programs draw on: an 80x25 grid of code page 437 cells with a
// current attribute and a cursor, plus PC-style keyboard input. The logic writes only to
// this model; a backend renders it (terminal) or replays keys into it (tests).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_end.h"

namespace qz {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

// Extended keys arrive as 0 followed by one of these scan codes.
enum ScanCode : uint8_t {
  kScanF1 = 59,
  kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanInsert = 82,
  kScanDelete = 83,
};

constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEsc = 27;
constexpr uint8_t kKeyBackspace = 8;

// What a backend delivers: a plain byte (0-255) or an extended key (kExtendedBase + scan).
constexpr int kExtendedBase = 256;
constexpr int ExtendedKey(uint8_t scan) {
  return kExtendedBase + scan;
}
// What NextKeyWithin returns when no key came in time.
constexpr int kNoKeyWithin = -1;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// The screen as plain data: cells, cursor (1-based column and row) and current attribute.
struct ScreenModel {
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells{};
  int col = 1;
  int row = 1;
  uint8_t attr = 7;

  const Cell& At(int column, int line) const { return cells[line - 1][column - 1]; }
  // Row `line` as raw CP437 bytes, 80 characters.
  std::string RowBytes(int line) const;
  // Columns [from, from+count) of row `line` as raw bytes.
  std::string Text(int column, int line, int count) const;
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Shows the model and waits for one key: a byte, or ExtendedKey(scan).
  virtual int NextKey(const ScreenModel& screen) = 0;
  // As NextKey, but gives up after `milliseconds` and returns kNoKeyWithin: for limits on
  // the caller's time. A backend that cannot give up waits for the key.
  virtual int NextKeyWithin(const ScreenModel& screen, int milliseconds) {
    (void)milliseconds;
    return NextKey(screen);
  }
  // Shows the model and pauses.
  virtual void Delay(const ScreenModel& screen, int milliseconds) = 0;
  // Ends the run (throws ProgramStop) when it was asked to end, say by a signal; called by
  // long passes over a file, which read no key that would notice it.
  virtual void CheckStop() {}
};

class Console {
 public:
  explicit Console(ConsoleBackend& backend);

  // Start-up attribute: that of the cell under the cursor, blink bit cleared.
  void Prepare();

  void Clear();
  void GotoXY(int column, int line);
  void SetAttr(uint8_t attribute) { screen_.attr = attribute; }
  uint8_t Attr() const { return screen_.attr; }
  void TextColor(uint8_t color);
  void TextBackground(uint8_t color);
  void LowVideo() { screen_.attr &= 0xF7; }

  void Write(std::string_view bytes);
  void WriteChar(uint8_t ch);
  // Every byte as its glyph, control codes included, with the same wrap and scroll as
  // Write: for texts from files, whose bytes must never move the cursor or ring.
  void WriteGlyphs(std::string_view bytes);
  void WriteInt(long value);
  void WriteSpaces(int count) { Write(std::string(count, ' ')); }
  void WriteAt(int column, int line, std::string_view bytes);
  void NewLine();

  // One byte; an extended key gives 0 and then its scan code on the next call.
  uint8_t ReadKey();
  // Waits for one key and takes an extended key whole.
  void WaitAnyKey();
  // Echoed line input; the first `capacity` characters are delivered.
  std::string ReadLine(int capacity);
  void Delay(int milliseconds);
  void CheckStop() { backend_.CheckStop(); }

  const ScreenModel& Screen() const { return screen_; }
  // Puts back a screen taken with Screen(), cursor and attribute included: a message that
  // stood in the way for a moment leaves no trace.
  void RestoreScreen(const ScreenModel& saved) { screen_ = saved; }
  int WhereX() const { return screen_.col; }
  int WhereY() const { return screen_.row; }

 private:
  void PutVisible(uint8_t ch);
  void LineFeed();
  void ScrollUp();

  ConsoleBackend& backend_;
  ScreenModel screen_;
  int pendingScan_ = -1;
};

// For long passes over a file, which read no key that would notice a request to end.
inline void CheckStopEvery(Console& console, int64_t done) {
  if (done % kRecordsPerStopCheck == 0) console.CheckStop();
}

// Waits for Y or N, in either case: true for Y. Other keys are ignored, an extended key
// taken whole, so that an arrow key never answers.
bool ReadYesNo(Console& console);

inline uint8_t UpCase(uint8_t ch) {
  return (ch >= 'a' && ch <= 'z') ? uint8_t(ch - 32) : ch;
}
std::string UpCase(std::string_view text);

}  // namespace qz

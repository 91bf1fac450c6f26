// How the 80x25 screen model fits the terminal there is. Pure: sizes and the cursor in, rows
// and text out; the terminal backend draws what these choose.
#pragma once

#include <string>
#include <vector>

#include "term/console.h"

namespace qz {

// The common default of terminal emulators is 80x24: one row short of the model, which then
// shows with one row out of view. Fewer rows, or fewer columns than the model, get a notice.
constexpr int kFewestTerminalRows = kScreenRows - 1;

// The model rows a terminal shows: `rows` of them from `firstRow`, on the terminal's rows from
// the top.
struct ScreenView {
  int firstRow = 1;
  int rows = kScreenRows;
  bool operator==(const ScreenView&) const = default;
};

// Whether a terminal of `cols` x `rows` can show the screen at all.
bool TerminalTooSmall(int cols, int rows);

// The view for a terminal of `terminalRows` (at least kFewestTerminalRows). A terminal as tall
// as the model shows all of it. One row short, the view moves only when the cursor would leave
// it, the cursor being where every prompt waits and where the installer's questionnaire
// scrolls: on row 25 it shows rows 2-25, on row 1 rows 1-24, and otherwise it keeps
// `previous`. The editor's screen thus stands still while the operator goes between the
// command bar (cursor on row 25, which is blank) and its fields, and row 1, which then stays
// out of view, holds only its backdrop; a cleared screen starts from row 1 again.
ScreenView ViewOnTerminal(const ScreenView& previous, int cursorRow, int terminalRows);

// What a terminal of `cols` x `rows` that is too small shows instead of the screen: the size
// needed and the size there is, broken at spaces into lines of at most `cols` characters.
// Where that takes more than `rows` lines, a shorter text that fits in them: in the end
// "Too small: needs 80x24." (a word longer than a line, on a terminal narrower than any
// sensible one, is broken where the line ends, and what does not fit is left off).
std::vector<std::string> TooSmallNotice(int cols, int rows);

}  // namespace qz

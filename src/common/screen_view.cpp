/*
 * Chooses which rows of the program's screen a shorter terminal shows, and words the notice for a
 * terminal too small even for that. A short view sits at the top or the bottom of the screen and
 * moves only when the cursor reaches the opposite edge.
 */
#include "common/screen_view.h"

#include <algorithm>

namespace qz {

namespace {

std::string Count(int n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

std::string Size(int cols, int rows) {
  return Count(cols, "column", "columns") + " and " + Count(rows, "row", "rows");
}

// Appends `text` broken into lines of at most `width` characters, at spaces where it can.
void AppendWrapped(std::vector<std::string>& lines, std::string_view text, size_t width) {
  while (text.size() > width) {
    // The search includes the character just past a full line: "ab cd" at width 2 breaks at index
    // 2 into "ab" and "cd", and the space is dropped.
    size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) {
      lines.emplace_back(text.substr(0, width));
      text.remove_prefix(width);
      continue;
    }
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  if (!text.empty()) lines.emplace_back(text);
}

}  // namespace

bool TerminalTooSmall(int cols, int rows) {
  return cols < kScreenCols || rows < kFewestTerminalRows;
}

ScreenView ViewOnTerminal(const ScreenView& previous, int cursorRow, int terminalRows) {
  if (terminalRows >= kScreenRows) return ScreenView{};
  const int rows = kFewestTerminalRows;
  if (cursorRow >= kScreenRows) return ScreenView{kScreenRows - rows + 1, rows};
  if (cursorRow <= 1) return ScreenView{1, rows};
  // A previous view of another height, such as the full screen, cannot be kept, so the view starts
  // at the top.
  if (previous.rows != rows) return ScreenView{1, rows};
  return previous;
}

std::vector<std::string> TooSmallNotice(int cols, int rows) {
  // At least 1, because with a width of 0 AppendWrapped would remove nothing and never end.
  const size_t width = size_t(std::max(cols, 1));
  std::vector<std::string> lines;
  AppendWrapped(lines,
                "The terminal is too small: this program needs " +
                    Size(kScreenCols, kFewestTerminalRows) + "; this one has " + Size(cols, rows) +
                    ".",
                width);
  AppendWrapped(lines, "Please enlarge the window; the screen comes back at once.", width);
  return lines;
}

}  // namespace qz

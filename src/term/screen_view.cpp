/*
 * Fits the screen model to a terminal of another size, keeping no state of its own. The drivers
 * ask TerminalTooSmall first: if it says no, ViewOnTerminal picks the rows to show from the cursor
 * and the view the caller kept from last time; if yes, TooSmallNotice tries ever shorter texts
 * through Wrapped until one fits.
 */
#include "term/screen_view.h"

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
    // The search includes index `width` itself, so a word that exactly fills the line stays whole:
    // "hello world" at width 5 cuts at 5 and gives "hello".
    size_t cut = text.rfind(' ', width);
    // A space at 0 would give an empty line, so it is treated like no space at all.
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

// The lines of `sentences` at `width`, each sentence from a new line; false when a word had
// to be broken.
bool Wrapped(const std::vector<std::string>& sentences, size_t width,
             std::vector<std::string>& lines) {
  lines.clear();
  bool whole = true;
  for (const std::string& sentence : sentences) {
    for (size_t at = 0; at < sentence.size();) {
      size_t end = std::min(sentence.find(' ', at), sentence.size());
      // Measured per word, since AppendWrapped doesn't report a break: "Too small" at width 4
      // fails on the five letters of "small".
      whole = whole && end - at <= width;
      at = end + 1;
    }
    AppendWrapped(lines, sentence, width);
  }
  return whole;
}

std::string Dimensions(int cols, int rows) {
  return std::to_string(cols) + "x" + std::to_string(rows);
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
  // The last view had another height, as after a resize or at the start, so its first row means
  // nothing here.
  if (previous.rows != rows) return ScreenView{1, rows};
  return previous;
}

std::vector<std::string> TooSmallNotice(int cols, int rows) {
  // At least 1, because with width 0 AppendWrapped would remove nothing and loop forever.
  const size_t width = size_t(std::max(cols, 1));
  const std::string sizes = "The terminal is too small: this program needs " +
                            Size(kScreenCols, kFewestTerminalRows) + "; this one has " +
                            Size(cols, rows) + ".";
  const std::string enlarge = "Please enlarge the window; the screen comes back at once.";
  const std::string brief = "Terminal too small: needs " +
                            Dimensions(kScreenCols, kFewestTerminalRows) + ", has " +
                            Dimensions(cols, rows) + ".";
  const std::string briefest =
      "Too small: needs " + Dimensions(kScreenCols, kFewestTerminalRows) + ".";
  // From the whole notice down to a few words: the first that fits, words unbroken.
  const std::vector<std::vector<std::string>> notices = {
      {sizes, enlarge}, {sizes}, {brief, "Please enlarge it."}, {brief}, {briefest}, {"Too small"}};
  std::vector<std::string> lines;
  for (const std::vector<std::string>& notice : notices)
    if (Wrapped(notice, width, lines) && lines.size() <= size_t(std::max(rows, 1))) return lines;
  // Nothing fitted, so `lines` still holds "Too small", the last one tried: at 3x2 its lines
  // "Too", "sma", "ll" lose the third.
  lines.resize(std::min(lines.size(), size_t(std::max(rows, 1))));
  return lines;
}

}  // namespace qz

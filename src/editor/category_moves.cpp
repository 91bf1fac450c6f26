#include "editor/category_moves.h"

#include "door/save_core.h"
#include "editor/recovery.h"
#include "editor/saving.h"
#include "editor/screens.h"
#include "platform/number_conversion.h"

namespace qz {

namespace {

constexpr size_t kCategoryInputCapacity = 4;
constexpr size_t kCategoryDigits = 2;

// Rewrites the question file with every question of category `from` in category `to`;
// numbers, order and deleted records stay as they are. It goes through the save's own
// commit: a crash at any point leaves one whole question file, and an upload the game
// appends meanwhile is in the result.
void RewriteWithCategoryMoved(EditorState& s, uint16_t from, uint16_t to) {
  SaveSteps steps;
  std::exception_ptr stop;
  steps.checkStop = StopCheckFor(s, stop);
  MustHaveSucceeded(stop, s.session.MoveCategory(from, to, steps));
  ReportJournalFailure(s);
}

}  // namespace

int ReadCategoryNumber(EditorState& s, const CategoryPrompt& prompt) {
  Console& con = s.console;
  for (;;) {
    con.WriteAt(prompt.column, prompt.row, prompt.text);
    con.SetAttr(kAttrPrompt);
    con.GotoXY(prompt.inputColumn, prompt.inputRow);
    std::string input = con.ReadLine(int(kCategoryInputCapacity));
    // Only the first two characters count, and only the value: "5 " and "abc" give 0.
    int32_t value = ParseNumber(std::string_view(input).substr(0, kCategoryDigits)).value;
    if (IsValidCategory(value)) return value;
  }
}

AfterCommand MoveQuestion(EditorState& s) {
  DrawCategoryPicker(s);
  // The first prompt stands on the picker's border in its colours; repeats are in 62.
  int category = ReadCategoryNumber(
      s, {18, kMessageRow, "Move this Question to Which Category? (1-16)  ", 24, 19});
  s.browser.Current().category = uint16_t(category);
  DrawMainFrame(s);
  DrawFieldLabels(s);
  return AfterCommand::kChanged;
}

AfterCommand MoveCategory(EditorState& s) {
  Console& con = s.console;
  con.SetAttr(kAttrPrompt);
  con.WriteAt(17, 8, "Move all questions From 1 Category to Another.");
  DrawCategoryPicker(s);
  con.SetAttr(kAttrPrompt);
  auto from = uint16_t(
      ReadCategoryNumber(s, {20, 19, "Move all questions FROM which catergory? ", 61, 19}));
  auto to = uint16_t(ReadCategoryNumber(s, {20, 20, "Move them TO which category? ", 49, 20}));
  const ShownRecord shown = s.browser.Shown();

  DrawMainFrame(s);
  con.WriteAt(20, 10, "Searching for Questions from Category " + std::to_string(from));
  con.WriteAt(20, 11, "Moving Questions to Category " + std::to_string(to));
  con.WriteAt(20, 12, "One moment, please...........");
  RewriteWithCategoryMoved(s, from, to);
  con.Write("Done.");

  s.browser.ReturnTo(shown);
  con.Delay(500);
  DrawMainFrame(s);
  DrawFieldLabels(s);
  return AfterCommand::kNothing;
}

}  // namespace qz

// An editor standing on an open question file in a temporary door directory, for calling
// one browsing command at a time and looking at the state and the screen afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_config.h"
#include "editor/browsing_loop.h"
#include "editor/category_moves.h"
#include "editor/editor_state.h"
#include "editor/field_editor.h"
#include "editor/report.h"
#include "editor/screens.h"
#include "editor/search.h"
#include "support/scripted_console.h"
#include "support/test_support.h"
#include "term/console.h"

namespace qz::testing {

struct EditorOnFile {
  // Writes `records` as the question file, opens and counts it as start-up does, and draws
  // the editor screen; the editor then stands on the empty record before the first one.
  void OpenFile(const std::vector<QuestionRecord>& records,
                const std::string& name = "QZDATA.DAT") {
    dir.Write(name, PackQuestions(records));
    // Start-up opens the door for writing first: only an opened door saves.
    if (!s.door.IsOpen()) {
      ASSERT_EQ(s.door.Open(dir.Path(), {"QZM", {}}).result, DoorOpening::kOpen);
    }
    s.dataFileName = name;
    s.categoryNames = DefaultCategoryNames();
    ASSERT_EQ(s.session.Open(dir.Path(), name), 0);
    s.questionTotal = int64_t(records.size());
    for (const QuestionRecord& r : records)
      if (r.category >= 1 && r.category <= kCategoryCount) ++s.categoryCounts[r.category];
    DrawEditorScreen(s);
  }

  // Moves to `position` as G would and shows it, as the browsing loop does before a command.
  void StandOn(int64_t position) {
    s.browser.Show(position);
    DrawRecord(s);
    DrawCommandBar(s);
  }

  void Keys(const std::string& script) { Script(keys, script); }

  // The next record read must be the one after the current one.
  void ExpectFileJustAfterCurrent() {
    EXPECT_EQ(s.browser.File().Position(), s.browser.Position() + 1);
  }

  // Remembers the screen each time a key is about to be read.
  void RecordScreensAtKeys() {
    keys.onKeyRead = [this](const ScreenModel& screen) { screensAtKeys.push_back(screen); };
  }

  // The first screen at a key read whose row `row` from column `column` starts with `text`.
  const ScreenModel* ScreenShowing(int column, int row, const std::string& text) const {
    for (const ScreenModel& screen : screensAtKeys)
      if (screen.Text(column, row, int(text.size())) == text) return &screen;
    return nullptr;
  }

  const ScreenModel& Screen() const { return console.Screen(); }

  TempDir dir;
  ScriptedBackend keys;
  Console console{keys};
  EditorState s{console, dir.Path()};
  std::vector<ScreenModel> screensAtKeys;
};

class CommandTest : public ::testing::Test, public EditorOnFile {};

}  // namespace qz::testing

// The editor reads the configuration files the installer writes: install into a door
// directory, then start the editor there on a question of each named category.
#include <gtest/gtest.h>

#include <ostream>

#include "editor/editor.h"
#include "support/installer_test_support.h"

namespace qz::testing {
namespace {

struct EditorStart {
  std::string nodes;
  std::vector<std::string> editorArgs;
};

void PrintTo(const EditorStart& start, std::ostream* out) {
  *out << start.nodes << " nodes, QZM";
  for (const std::string& arg : start.editorArgs) *out << " " << arg;
}

class InstalledEditorTest : public InstallerTest,
                            public ::testing::WithParamInterface<EditorStart> {};

// The text shown behind "Category: " for the first question of `category`.
std::string CategoryShown(const std::string& doorDir, const std::vector<std::string>& args) {
  ScriptedBackend backend;
  Script(backend, "1qa");
  std::vector<ScreenModel> screens;
  backend.onKeyRead = [&screens](const ScreenModel& screen) { screens.push_back(screen); };
  Console console(backend);
  ProgramOutcome outcome = RunEditor(console, doorDir, args);
  EXPECT_EQ(outcome.exitCode, 0) << (outcome.afterword.empty() ? "" : outcome.afterword[0]);
  EXPECT_EQ(backend.Pending(), 0u);
  if (screens.size() < 2) return "";
  // The second key is read on the browsing screen with the first question shown.
  const ScreenModel& browsing = screens[1];
  EXPECT_EQ(TrimRight(browsing.Text(4, 5, 10)), "Category:");
  return TrimRight(browsing.Text(14, 5, 64));
}

TEST_P(InstalledEditorTest, EditorShowsTheDefaultCategoryNames) {
  const EditorStart& start = GetParam();
  TypedSetup t;
  t.nodes = start.nodes;
  for (int j = 1; j <= std::stoi(start.nodes) && start.nodes != "1"; ++j)
    t.nodePaths.push_back("C:\\BBS\\NODE" + std::to_string(j));
  InstallerRun run = Run(RecordKeys(t));
  ASSERT_EQ(run.outcome.exitCode, 0);

  std::string doorDir = drive.File("BBS/TRIVIA");
  const std::vector<std::pair<uint16_t, std::string>> expected = {
      {1, "Star Trek Trivia"},     {3, "Not So Famous Firsts"}, {6, "Name The Capitol"},
      {7, "Who made this Quote?"}, {8, "Sports Trivia"},        {9, ""}};
  for (const auto& [category, name] : expected) {
    drive.Write("BBS/TRIVIA/QZDATA.DAT",
                PackQuestions({MakeQuestion(1, category, "Which year?", "", "1969")}));
    EXPECT_EQ(CategoryShown(doorDir, start.editorArgs), name) << "category " << category;
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, InstalledEditorTest,
                         ::testing::Values(EditorStart{"1", {}}, EditorStart{"2", {"2"}},
                                           EditorStart{"4", {"3"}}));

}  // namespace
}  // namespace qz::testing

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "support/command_fixture.h"

namespace qz::testing {
namespace {

constexpr uint8_t kRed = 12;
constexpr uint8_t kGreen = 10;
constexpr uint8_t kYellow = 14;
constexpr uint8_t kBlue = 9;

char BackdropChar(int column, int row) {
  const std::string pattern = "Quizzarillovanta * ";
  return pattern[size_t((row - 1) * kScreenCols + column - 1) % pattern.size()];
}

// The report as it stands while it waits for its key.
ScreenModel ReportScreen(EditorOnFile& e, AfterCommand* after = nullptr) {
  ScreenModel report;
  e.keys.onKeyRead = [&](const ScreenModel& screen) { report = screen; };
  e.Keys(" ");
  const AfterCommand shown = ShowReport(e.s);
  if (after) *after = shown;
  return report;
}

TEST_F(CommandTest, ReportShowsTheFileAndItsCountsAsOpened) {
  OpenFile({MakeQuestion(1, 3, "a"), MakeQuestion(2, 3, "b"), MakeQuestion(3, 17, "c"),
            MakeQuestion(4, 0, "d"), MakeQuestion(5, 16, "e")});
  StandOn(0);
  AfterCommand after = AfterCommand::kChanged;
  ScreenModel r = ReportScreen(*this, &after);

  EXPECT_EQ(r.Text(20, 2, 35), "Report on Question file QZDATA.DAT:");
  EXPECT_EQ(r.At(20, 2).attr, kRed);
  EXPECT_EQ(r.Text(6, 3, 64), std::string(64, char(196)));
  EXPECT_EQ(r.At(69, 3).attr, kGreen);
  EXPECT_EQ(r.At(70, 3).ch, BackdropChar(70, 3));  // the report does not clear the backdrop
  EXPECT_EQ(r.Text(10, 4, 29), "Total Questions in this File:");
  EXPECT_EQ(r.Text(39, 4, 25), std::string(25, '.'));
  EXPECT_EQ(r.At(39, 4).attr, kGreen);
  EXPECT_EQ(r.Text(64, 4, 1), "5");
  EXPECT_EQ(r.At(64, 4).attr, kRed);
  EXPECT_EQ(r.Text(27, 5, 23), "Questions per Category:");

  // Category 3: "Not So Famous Firsts" (20 characters), 30 dots, count 2 at column 64.
  EXPECT_EQ(r.Text(10, 8, 2), "3.");
  EXPECT_EQ(r.At(12, 8).ch, BackdropChar(12, 8));
  EXPECT_EQ(r.At(10, 8).attr, kYellow);
  EXPECT_EQ(r.Text(14, 8, 20), "Not So Famous Firsts");
  EXPECT_EQ(r.At(14, 8).attr, kBlue);
  EXPECT_EQ(r.Text(34, 8, 31), std::string(30, '.') + "2");
  EXPECT_EQ(r.At(63, 8).attr, kGreen);
  EXPECT_EQ(r.At(64, 8).attr, kRed);
  // An empty name gets 50 dots; 17 and 0 are in no count.
  EXPECT_EQ(r.Text(10, 21, 3), "16.");
  EXPECT_EQ(r.Text(14, 21, 51), std::string(50, '.') + "1");
  EXPECT_EQ(r.Text(14, 6, 51), "Star Trek Trivia" + std::string(34, '.') + "0");
  EXPECT_EQ(r.Text(24, 23, 25), "Press any key To Continue");
  EXPECT_EQ(r.At(24, 23).attr, kRed);

  // The editor screen is back; the browsing loop adds the record.
  EXPECT_EQ(Screen().At(2, 3).ch, 201);
  EXPECT_EQ(Screen().Text(4, 13, 7), "Answer:");
  EXPECT_EQ(s.browser.Position(), 0);
  EXPECT_EQ(after, AfterCommand::kNothing);
}

struct NameCase {
  size_t length;
  int dots;
  int countColumn;  // the count's column on the category's row, or on the next one
  bool wraps;
};

TEST(Report, DotLeadersLineCountsUpUntilTheNameIsTooLong) {
  const NameCase cases[] = {
      {16, 34, 64, false}, {0, 50, 64, false}, {49, 1, 64, false},
      {50, 0, 64, false},  {60, 0, 74, false}, {66, 0, 80, false},
      {67, 0, 1, true},    {70, 0, 4, true},   {76, 0, 10, true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE("name of " + std::to_string(c.length));
    EditorOnFile e;
    e.OpenFile({MakeQuestion(1, 4, "a"), MakeQuestion(2, 4, "b")});
    std::string name;
    for (size_t i = 0; i < c.length; ++i) name += char('a' + i % 26);
    e.s.categoryNames[4] = name;
    e.s.categoryNames[16] = name;
    ScreenModel r = ReportScreen(e);

    const int row = 9;  // category 4
    EXPECT_EQ(r.Text(14, row, int(std::min<size_t>(c.length, 67))), name.substr(0, 67));
    if (c.dots > 0) {
      EXPECT_EQ(r.Text(14 + int(c.length), row, c.dots), std::string(size_t(c.dots), '.'));
      EXPECT_EQ(r.At(14 + int(c.length), row).attr, kGreen);
    }
    if (!c.wraps) {
      EXPECT_EQ(r.Text(c.countColumn, row, 1), "2");
      EXPECT_EQ(r.At(c.countColumn, row).attr, kRed);
      continue;
    }
    // The rest of the name and the count go on at column 1 of the next row, and the next
    // category's line is written over it from column 10 on.
    EXPECT_EQ(r.Text(1, row + 1, int(c.length) - 67), name.substr(67).substr(0, 9));
    EXPECT_EQ(r.Text(10, row + 1, 2), "5.");
    // Category 16 is last, so its overflow stays whole on row 22.
    EXPECT_EQ(r.Text(1, 22, int(c.length) - 67), name.substr(67));
    EXPECT_EQ(r.Text(c.countColumn, 22, 1), "0");
    EXPECT_EQ(r.At(c.countColumn, 22).attr, kRed);
  }
}

// The picker's cut shows in the report; the counts stay those of the opened file.
TEST(ReportFlow, ShowsPickerNamesAndTheCountsOfTheOpenedFile) {
  TempDir dir;
  std::vector<std::string> names(16);
  names[2] = std::string("Forty characters of category name ......").substr(0, 40);
  dir.Write("QZRILL.CFG", ConfigBytes(names));
  dir.Write("QZDATA.DAT", PackQuestions({MakeQuestion(1, 3, "a"), MakeQuestion(2, 3, "b")}));
  ScriptedBackend keys;
  Console console(keys);
  std::vector<ScreenModel> reports;
  keys.onKeyRead = [&](const ScreenModel& screen) {
    if (screen.Text(24, 23, 5) == "Press") reports.push_back(screen);
  };
  // Report, delete, report, move the category, report (left with an extended key).
  Script(keys, "1R DR C3<Enter>5<Enter>R<PgDn>qa");
  ProgramOutcome outcome = RunEditor(console, dir.Path(), {});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(keys.Pending(), 0u);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].Text(14, 8, 51), names[2] + std::string(10, '.') + "2");
  EXPECT_EQ(reports[1].Text(14, 8, 51), names[2] + std::string(10, '.') + "2");
  EXPECT_EQ(reports[2].Text(14, 8, 51), names[2].substr(0, 28) + std::string(22, '.') + "2");
  for (const ScreenModel& r : reports) {
    EXPECT_EQ(r.Text(64, 4, 1), "2");
    EXPECT_EQ(r.Text(64, 10, 1), "0");  // category 5 still counts nothing
  }
}

TEST(Report, AnEmptyFileReportsNothingButZeros) {
  EditorOnFile e;
  e.OpenFile({});
  ScreenModel r = ReportScreen(e);
  EXPECT_EQ(r.Text(64, 4, 1), "0");
  for (int row = 6; row <= 21; ++row) EXPECT_EQ(r.Text(64, row, 1), "0") << row;
}

}  // namespace
}  // namespace qz::testing

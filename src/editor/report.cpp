#include "editor/report.h"

#include <string>

#include "editor/screens.h"

namespace qz {

namespace {

constexpr uint8_t kSingleHorizontal = 196;
// Names up to this length get a dot leader, which puts every count in column 64.
constexpr int kLeaderEnd = 50;

void WriteCategoryLine(Console& con, int row, int category, std::string_view name, int count) {
  con.SetAttr(kAttrReportIndex);
  con.GotoXY(10, row);
  con.WriteInt(category);
  con.Write(".");
  con.SetAttr(kAttrReportName);
  con.GotoXY(14, row);
  // A longer name wraps to the next row (and pushes its count along); the next category's
  // line is written over what it left there.
  con.Write(name);
  con.SetAttr(kAttrReportLine);
  int dots = kLeaderEnd - int(name.size());
  if (dots >= 1) con.Write(std::string(size_t(dots), '.'));
  con.SetAttr(kAttrReportText);
  con.WriteInt(count);
}

}  // namespace

// The totals are those counted when the file was opened: the report describes the file as
// it was then, not the moves and deletions made since.
AfterCommand ShowReport(EditorState& s) {
  Console& con = s.console;
  DrawBackdrop(s);
  con.SetAttr(kAttrReportText);
  con.WriteAt(20, 2, "Report on Question file " + s.dataFileName + ":");
  con.SetAttr(kAttrReportLine);
  con.WriteAt(6, 3, std::string(64, char(kSingleHorizontal)));
  con.SetAttr(kAttrReportText);
  con.WriteAt(10, 4, "Total Questions in this File:");
  con.SetAttr(kAttrReportLine);
  con.Write(std::string(25, '.'));
  con.SetAttr(kAttrReportText);
  con.WriteInt(long(s.questionTotal));
  con.WriteAt(27, 5, "Questions per Category:");
  for (int i = 1; i <= kCategoryCount; ++i)
    WriteCategoryLine(con, 5 + i, i, ReportedCategoryName(s, i), s.categoryCounts[i]);
  con.SetAttr(kAttrReportText);
  con.WriteAt(24, 23, "Press any key To Continue");
  con.WaitAnyKey();
  DrawEditorScreen(s);
  return AfterCommand::kNothing;
}

}  // namespace qz

// qztool report: the editor's R screen on standard output, with a bar per category.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "door/door_files.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "tool/tool.h"

namespace qz {

namespace {

struct ReportOptions {
  std::string file = kRegularFile;
  bool json = false;
};

struct CategoryReport {
  int64_t total = 0;
  std::array<int64_t, kCategoryCount + 1> counts{};  // index = category
  int64_t others = 0;                                // Category outside 1 to 16
};

constexpr int kPlainWidth = 80;
constexpr int kNarrowestBar = 10;

// Returns 0 or the first error code, in which case `report` may be partly filled.
int CountCategories(const std::string& dir, const std::string& name, CategoryReport& report) {
  QuestionFile file;
  if (int rc = file.Open(dir, name, /*readOnly=*/true)) return rc;
  if (int rc = file.Count(report.total)) return rc;
  return file.VisitCategories([&report](uint16_t category) {
    // The value comes from the file and is used as an index, so it is tested first; anything else
    // is tallied in `others` and not dropped.
    if (IsValidCategory(category))
      ++report.counts[category];
    else
      ++report.others;
  });
}

// The columns of a terminal on `out`, or 0 when it is not one.
int TerminalWidth(std::FILE* out) {
  // The 0 also makes PrintText draw bars with "#" at a width of 80, so redirected output does not
  // depend on the window.
  if (!IsTerminal(out)) return 0;
  if (int columns = TerminalColumns(out); columns > 0) return columns;
  if (const char* columns = std::getenv("COLUMNS")) return std::max(atoi(columns), 0);
  return kPlainWidth;
}

// Scales to the largest count, which fills the whole width, and rounds to the nearest mark: 30 of
// at most 100 at width 50 gives (1500 + 50) / 100 = 15. The first test also keeps a file without
// counted questions from dividing by zero.
std::string Bar(int64_t count, int64_t largest, int width, bool glyphs) {
  if (count <= 0 || largest <= 0) return "";
  // A thin category still gets one mark, so that it never looks like an empty one.
  int64_t length = std::max<int64_t>(1, (count * width + largest / 2) / largest);
  std::string bar;
  for (int64_t i = 0; i < length; ++i) bar += glyphs ? "\u2588" : "#";
  return bar;
}

void PrintText(ToolRun& run, const std::string& file, const CategoryNames& names,
               const CategoryReport& report) {
  int terminal = TerminalWidth(run.out);
  int width = terminal > 0 ? terminal : kPlainWidth;
  size_t nameWidth = 0;
  int64_t largest = 0;
  for (int i = 1; i <= kCategoryCount; ++i) {
    nameWidth = std::max(nameWidth, std::min(names[i].size(), kPickerNameLength));
    largest = std::max(largest, report.counts[i]);
  }
  int countWidth = int(std::to_string(report.total).size());
  // Subtracts the number with its dot and space (4), the name, a space, the count and two spaces.
  // At 80 columns with 20-character names and a total of 500, 50 remain. On a very narrow terminal
  // the minimum wins and lines may wrap.
  int barWidth = std::max(kNarrowestBar, width - 4 - int(nameWidth) - 1 - countWidth - 2);

  std::fprintf(run.out, "Report on Question file %s:\n", file.c_str());
  std::fprintf(run.out, "Total Questions in this File: %lld\n", (long long)report.total);
  std::fprintf(run.out, "Questions per Category:\n");
  for (int i = 1; i <= kCategoryCount; ++i) {
    std::string name = names[i].substr(0, kPickerNameLength);
    // Measured on the code page 437 name, one byte per character. Padding the UTF-8 form by printf
    // width would count bytes and misalign accented names. nameWidth is taken from names cut to
    // the same length, so the subtraction cannot go below zero.
    std::string padding(nameWidth - name.size(), ' ');
    std::string bar = Bar(report.counts[i], largest, barWidth, terminal > 0);
    std::fprintf(run.out, "%2d. %s%s %*lld%s%s\n", i, Cp437ToUtf8(name).c_str(), padding.c_str(),
                 countWidth, (long long)report.counts[i], bar.empty() ? "" : "  ", bar.c_str());
  }
  if (report.others > 0)
    std::fprintf(run.out, "Outside categories 1 to 16: %lld\n", (long long)report.others);
}

// Names are given in full, not cut as in the text report, and converted because the JSON library
// refuses to write invalid UTF-8.
void PrintJson(ToolRun& run, const std::string& file, const CategoryNames& names,
               const CategoryReport& report) {
  nlohmann::ordered_json json;
  json["file"] = file;
  json["total"] = report.total;
  json["categories"] = nlohmann::ordered_json::array();
  for (int i = 1; i <= kCategoryCount; ++i)
    json["categories"].push_back(
        {{"category", i}, {"name", Cp437ToUtf8(names[i])}, {"count", report.counts[i]}});
  json["otherCategories"] = report.others;
  std::fprintf(run.out, "%s\n", json.dump(2).c_str());
}

int Report(ToolRun& run, const ReportOptions& options) {
  CategoryNames names;
  bool configFound = false;
  std::string configFile;
  if (int rc = LoadCategoryNames(run, names, configFound, configFile))
    return Complain(run, configFile, DescribeFileError(rc));
  CategoryReport report;
  if (int rc = CountCategories(run.dir, options.file, report))
    return Complain(run, options.file, DescribeFileError(rc));
  // Comes after counting, so a question file that cannot be read gives just its own complaint. The
  // missing configuration does not change the exit code.
  if (!configFound) Complain(run, configFile, "not found; the categories have no names", kExitOk);
  if (options.json)
    PrintJson(run, options.file, names, report);
  else
    PrintText(run, options.file, names, report);
  return kExitOk;
}

}  // namespace

void AddReportCommand(CLI::App& app, ToolRun& run) {
  // Parsing happens after this function has returned, so the callback's copy of the pointer keeps
  // the options alive. `run` is captured by reference and must outlive the parse.
  auto options = std::make_shared<ReportOptions>();
  CLI::App* sub =
      app.add_subcommand("report",
                         "Count the questions of a question file per category, with the names from "
                         "the door configuration file.");
  sub->add_option("FILE", options->file, "The question file")->capture_default_str();
  sub->add_flag("--json", options->json, "Print the report as JSON");
  sub->callback([&run, options] { run.exitCode = Report(run, *options); });
}

}  // namespace qz

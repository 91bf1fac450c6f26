// qztool export: every record of a question file as UTF-8 text, CSV or JSON.
#include <csv.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "door/door_files.h"
#include "platform/cp437.h"
#include "tool/csv_cells.h"
#include "tool/question_columns.h"
#include "tool/tool.h"

namespace qz {

namespace {

struct ExportOptions {
  std::string file = kRegularFile;
  std::string format = "csv";
};

// A stored text as UTF-8. The screen draws byte 0 as a blank, but a space would be read
// back as a space: it is written as U+0000, which import refuses, naming it, as it refuses
// the other control bytes.
std::string ExportText(std::string_view bytes) {
  std::string text;
  for (size_t start = 0; start <= bytes.size();) {
    size_t nul = std::min(bytes.find('\0', start), bytes.size());
    text += Cp437ToUtf8(bytes.substr(start, nul - start));
    if (nul < bytes.size()) text += '\0';
    start = nul + 1;
  }
  return text;
}

// The record's columns in the order of kColumnNames, texts converted to UTF-8.
std::array<std::string, kColumnCount> Columns(const QuestionRecord& q, const CategoryNames& names) {
  bool named = IsValidCategory(q.category);
  return {std::to_string(q.number),
          std::to_string(q.category),
          named ? ExportText(names[q.category]) : "",
          ExportText(q.question1.Text()),
          ExportText(q.question2.Text()),
          ExportText(q.answer.Text()),
          ExportText(q.uploadedBy.Text()),
          ExportText(q.realName.Text())};
}

void WriteCsvRow(std::FILE* out, const std::array<std::string, kColumnCount>& row,
                 bool quoteNumbers) {
  for (int c = 0; c < kColumnCount; ++c) {
    if (c > 0) std::fputc(',', out);
    if (!quoteNumbers && (c == kColNumber || c == kColCategory)) {
      std::fputs(row[size_t(c)].c_str(), out);
      continue;
    }
    // A spreadsheet must never run an uploader's text as a formula (csv_cells.h).
    std::string field = ProtectCell(row[size_t(c)]);
    csv_fwrite(out, field.data(), field.size());
  }
  std::fputc('\n', out);
}

void WriteCsv(std::FILE* out, const std::vector<QuestionRecord>& records,
              const CategoryNames& names) {
  std::array<std::string, kColumnCount> header;
  for (int c = 0; c < kColumnCount; ++c) header[size_t(c)] = kColumnNames[size_t(c)];
  WriteCsvRow(out, header, /*quoteNumbers=*/true);
  for (const QuestionRecord& q : records) WriteCsvRow(out, Columns(q, names), false);
}

// One object a line inside the array, so that a large file streams and diffs well.
void WriteJson(std::FILE* out, const std::vector<QuestionRecord>& records,
               const CategoryNames& names) {
  std::fputs("[", out);
  for (size_t i = 0; i < records.size(); ++i) {
    std::array<std::string, kColumnCount> row = Columns(records[i], names);
    nlohmann::ordered_json object;
    object[kColumnNames[kColNumber]] = records[i].number;
    object[kColumnNames[kColCategory]] = records[i].category;
    for (int c = kColCategoryName; c < kColumnCount; ++c)
      object[kColumnNames[size_t(c)]] = row[size_t(c)];
    std::fputs(i == 0 ? "\n  " : ",\n  ", out);
    std::fputs(object.dump().c_str(), out);
  }
  std::fputs(records.empty() ? "]\n" : "\n]\n", out);
}

int Export(ToolRun& run, const ExportOptions& options) {
  CategoryNames names;
  bool configFound = false;
  std::string configFile;
  if (int rc = LoadCategoryNames(run, names, configFound, configFile))
    return Complain(run, configFile, DescribeFileError(rc));
  // Everything is read before the first line goes out, so a bad file prints nothing.
  std::vector<QuestionRecord> records;
  if (int rc = ReadQuestions(run.dir, options.file, records))
    return Complain(run, options.file, DescribeFileError(rc));
  if (!configFound) Complain(run, configFile, "not found; the categories have no names", kExitOk);
  if (options.format == "json")
    WriteJson(run.out, records, names);
  else
    WriteCsv(run.out, records, names);
  return kExitOk;
}

}  // namespace

void AddExportCommand(CLI::App& app, ToolRun& run) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* sub = app.add_subcommand(
      "export",
      "Print every record of a question file as UTF-8 text: Number, Category, CategoryName, "
      "Question1, Question2, Answer, UploadedBy, RealName.");
  sub->add_option("FILE", options->file, "The question file")->capture_default_str();
  sub->add_option("--format", options->format, "csv (what import reads) or json")
      ->check(CLI::IsMember({"csv", "json"}, CLI::ignore_case))
      ->capture_default_str();
  sub->callback([&run, options] { run.exitCode = Export(run, *options); });
}

}  // namespace qz

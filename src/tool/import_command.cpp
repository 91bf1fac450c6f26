// qztool import: appends the questions of a CSV file (the export format) to a question file.
// Every row is checked before anything is written, and the file is replaced in one step.
#include <csv.h>

#include <CLI/CLI.hpp>

#include "common/cp437.h"
#include "common/dos_files.h"
#include "common/number_conversion.h"
#include "door/door_files.h"
#include "door/record_text.h"
#include "door/save_core.h"
#include "tool/question_columns.h"
#include "tool/tool.h"

namespace qz {

namespace {

struct ImportOptions {
  std::string textFile;
  std::string into = kRegularFile;
};

struct CsvRow {
  int line = 0;  // where the row starts, from 1
  std::vector<std::string> fields;
};

struct CsvReading {
  std::vector<CsvRow> rows;
  CsvRow current;
  int line = 1;
};

void OnField(void* field, size_t length, void* data) {
  auto& reading = *static_cast<CsvReading*>(data);
  if (reading.current.fields.empty()) reading.current.line = reading.line;
  reading.current.fields.emplace_back(static_cast<const char*>(field), length);
}

void OnRowEnd(int, void* data) {
  auto& reading = *static_cast<CsvReading*>(data);
  reading.rows.push_back(std::move(reading.current));
  reading.current = CsvRow{};
}

// Reads the rows with libcsv, one physical line at a time so that every row knows its line.
bool ParseCsv(const std::string& text, CsvReading& reading, std::string& error) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    error = "out of memory";
    return false;
  }
  size_t start = 0;
  bool ok = true;
  while (ok && start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    ok = csv_parse(&parser, text.data() + start, end - start, OnField, OnRowEnd, &reading) ==
         end - start;
    if (ok) {
      start = end;
      ++reading.line;
    }
  }
  if (ok) ok = csv_fini(&parser, OnField, OnRowEnd, &reading) == 0;
  if (!ok) {
    if (start >= text.size()) --reading.line;  // the text ended inside a quoted field
    error = "line " + std::to_string(reading.line) + ", column " +
            std::to_string(reading.current.fields.size() + 1) + ": " +
            csv_strerror(csv_error(&parser));
  }
  csv_free(&parser);
  return ok;
}

std::string Where(const CsvRow& row, int column) {
  return "line " + std::to_string(row.line) + ", column " + std::to_string(column + 1) + " (" +
         kColumnNames[size_t(column)] + ")";
}

template <size_t N>
bool TakeText(const CsvRow& row, int column, CountedString<N>& field, std::string& error) {
  std::string bytes, problem;
  if (size_t at = Utf8ToCp437Exact(row.fields[size_t(column)], bytes, problem); at != 0) {
    error = Where(row, column) + ": character " + std::to_string(at) + ": " + problem;
    return false;
  }
  if (bytes.size() > N) {
    error = Where(row, column) + ": " + std::to_string(bytes.size()) +
            " characters, more than the " + std::to_string(N) + " the field holds";
    return false;
  }
  field.Set(bytes);
  return true;
}

// One row as a record; its Number is given later. The Number and CategoryName columns are
// not read: records are numbered on from the file's last, and names belong to the door.
bool RowToRecord(const CsvRow& row, QuestionRecord& q, std::string& error) {
  if (row.fields.size() < size_t(kColumnCount)) {
    error = Where(row, int(row.fields.size())) + ": missing";
    return false;
  }
  if (row.fields.size() > size_t(kColumnCount)) {
    error = "line " + std::to_string(row.line) + ", column " + std::to_string(kColumnCount + 1) +
            ": more columns than the " + std::to_string(kColumnCount) + " of the export format";
    return false;
  }
  NumberResult category = ParseNumber(row.fields[kColCategory]);
  if (category.error != 0 || category.value < 1 || category.value > kCategoryCount) {
    error = Where(row, kColCategory) + ": \"" + row.fields[kColCategory] +
            "\" is not a category from 1 to 16";
    return false;
  }
  q = QuestionRecord{};
  q.category = uint16_t(category.value);
  return TakeText(row, kColQuestion1, q.question1, error) &&
         TakeText(row, kColQuestion2, q.question2, error) &&
         TakeText(row, kColAnswer, q.answer, error) &&
         TakeText(row, kColUploadedBy, q.uploadedBy, error) &&
         TakeText(row, kColRealName, q.realName, error);
}

bool IsHeader(const CsvRow& row) {
  return !row.fields.empty() && EqualsIgnoreCase(row.fields[0], kColumnNames[kColNumber]);
}

// Every row that is not the header as a record; every bad row is reported.
bool ReadRecords(ToolRun& run, const std::string& textFile, std::vector<QuestionRecord>& out) {
  std::string text;
  size_t slash = textFile.rfind('/');
  std::string dir = slash == std::string::npos ? "" : textFile.substr(0, slash + 1);
  if (int rc = ReadFileBytes(dir, textFile.substr(dir.size()), text))
    return Complain(run, textFile, DescribeFileError(rc)), false;
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // spreadsheets like to add one
  CsvReading reading;
  std::string error;
  if (!ParseCsv(text, reading, error)) return Complain(run, textFile, error), false;
  bool ok = true;
  for (size_t i = 0; i < reading.rows.size(); ++i) {
    if (i == 0 && IsHeader(reading.rows[i])) continue;
    out.emplace_back();
    if (!RowToRecord(reading.rows[i], out.back(), error)) {
      Complain(run, textFile, error);
      ok = false;
    }
  }
  return ok;
}

int Import(ToolRun& run, const ImportOptions& options) {
  const std::string& into = options.into;
  // Bad input is found before the lock is taken, so that it leaves the door as it was.
  std::vector<QuestionRecord> added;
  if (!ReadRecords(run, options.textFile, added)) return kExitFailed;
  DoorWriter door;
  if (int code = OpenDoorForWriting(run, run.dir, door, "qztool import", {into}, into)) return code;

  if (added.empty()) {
    std::fprintf(run.out, "No questions in %s; %s is unchanged.\n", options.textFile.c_str(),
                 into.c_str());
    return kExitOk;
  }
  // The uploads may be gone after a merge, and a new upload file is what a sysop asks for
  // then; the game's file missing means the wrong directory.
  FileSeen seen;
  int rc = LookAtFile(ResolvePath(run.dir, into), seen);
  if (rc == kFileNotFound && EqualsIgnoreCase(into, kUploadFile)) rc = kOk;
  if (rc != kOk) return Complain(run, into, DescribeFileError(rc));
  if (seen.size % int64_t(kQuestionRecordSize) != 0)
    return Complain(run, into, "ends in a partial record; see qztool check");
  int64_t total = seen.size / int64_t(kQuestionRecordSize) + int64_t(added.size());
  if (total > kHighestQuestionNumber)
    return Complain(
        run, into,
        std::to_string(total) + " questions, more than " + std::to_string(kHighestQuestionNumber));
  SaveRequest request;
  request.dir = run.dir;
  request.target = ResolveName(run.dir, into);
  request.rewrite = SaveRequest::kAppend;
  request.appended = &added;
  SaveSteps steps;
  StopSignalCatcher catcher;
  steps.checkStop = [&run] {
    if (int sig = run.stopRequested()) throw StoppedBySignal{sig};
  };
  SaveResult result;
  try {
    result = SaveQuestionFile(request, steps);
  } catch (const FileStop& stop) {
    return ComplainOfSave(run, stop);
  } catch (const StoppedBySignal& stopped) {
    return ComplainOfSignal(run, into, stopped);
  }
  const auto first = (long long)(result.written - int64_t(added.size()) + 1);
  std::fprintf(run.out, "%zu questions added to %s as numbers %lld to %lld.\n", added.size(),
               into.c_str(), first, (long long)result.written);
  return kExitOk;
}

}  // namespace

void AddImportCommand(CLI::App& app, ToolRun& run) {
  auto options = std::make_shared<ImportOptions>();
  CLI::App* sub = app.add_subcommand(
      "import",
      "Append the questions of a CSV file in the export format to a question file, numbered "
      "on from its last. The Number and CategoryName columns are not read. Any bad row stops "
      "the import before anything is written.");
  sub->add_option("TEXTFILE", options->textFile,
                  "The CSV file (UTF-8), read from where qztool was started")
      ->required();
  sub->add_option("--into", options->into, "The question file to add to")
      ->check(CLI::IsMember({kRegularFile, kUploadFile}, CLI::ignore_case))
      ->capture_default_str();
  sub->callback([&run, options] { run.exitCode = Import(run, *options); });
}

}  // namespace qz

// qztool check: reports what in the door's files the editor or the game would trip over.
// One line per finding: file, record or line, field, what is wrong.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

#include "common/cp437.h"
#include "common/dos_files.h"
#include "common/number_conversion.h"
#include "door/door_files.h"
#include "door/player_file.h"
#include "tool/tool.h"

namespace qz {

namespace {

constexpr int kConfigLines = 25;

struct CheckRun {
  ToolRun& tool;
  bool findings = false;
  bool unreadable = false;
};

void Finding(CheckRun& check, const std::string& file, const std::string& where,
             const std::string& what) {
  std::fprintf(check.tool.out, "%s: %s: %s\n", file.c_str(), where.c_str(), what.c_str());
  check.findings = true;
}

void Unreadable(CheckRun& check, const std::string& file, int error) {
  Complain(check.tool, file, DescribeDosError(error));
  check.unreadable = true;
}

std::string RecordField(int64_t record, const char* field) {
  return "record " + std::to_string(record) + ", " + field;
}

// The size of a file in the door directory, or an error.
int FileSize(const std::string& dir, const std::string& name, int64_t& size) {
  FileSeen seen;
  if (int rc = LookAtFile(ResolvePath(dir, name), seen)) return rc;
  if (!seen.regular) return kAccessDenied;
  size = seen.size;
  return kOk;
}

template <size_t N>
void CheckLength(CheckRun& check, const std::string& file, int64_t record, const char* field,
                 const CountedString<N>& text) {
  if (text.length > N)
    Finding(check, file, RecordField(record, field),
            "length byte " + std::to_string(text.length) + " is larger than the field (" +
                std::to_string(N) + ")");
}

void CheckRecord(CheckRun& check, const std::string& file, int64_t record, const QuestionRecord& q,
                 std::map<uint16_t, int64_t>& numbers) {
  if (q.number != record)
    Finding(check, file, RecordField(record, "Number"),
            std::to_string(q.number) + ", expected " + std::to_string(record) +
                " (1 to n in file order)");
  auto [it, fresh] = numbers.emplace(q.number, record);
  if (!fresh)
    Finding(
        check, file, RecordField(record, "Number"),
        std::to_string(q.number) + " is also the Number of record " + std::to_string(it->second));
  if (q.category == kDeletedMark)
    Finding(check, file, RecordField(record, "Category"),
            "32000 marks a deleted question and never belongs in a file");
  else if (!IsValidCategory(q.category))
    Finding(check, file, RecordField(record, "Category"),
            std::to_string(q.category) + " is outside 1 to 16");
  CheckLength(check, file, record, "RealName", q.realName);
  CheckLength(check, file, record, "UploadedBy", q.uploadedBy);
  CheckLength(check, file, record, "Question1", q.question1);
  CheckLength(check, file, record, "Question2", q.question2);
  CheckLength(check, file, record, "Answer", q.answer);
}

// `required` files that are missing are unreadable; the others are checked when present.
void CheckQuestionFile(CheckRun& check, const std::string& file, bool required) {
  const std::string& dir = check.tool.dir;
  int64_t size = 0;
  if (int rc = FileSize(dir, file, size)) {
    if (required || rc != kFileNotFound) Unreadable(check, file, rc);
    return;
  }
  QuestionFile reader;
  int64_t count = 0;
  int rc = reader.Open(dir, file, /*readOnly=*/true);
  if (rc == kOk) rc = reader.Count(count);
  std::map<uint16_t, int64_t> numbers;
  QuestionRecord q;
  for (int64_t record = 1; rc == kOk && record <= count; ++record) {
    rc = reader.Read(q);
    if (rc == kOk) CheckRecord(check, file, record, q, numbers);
  }
  if (rc != kOk) return Unreadable(check, file, rc);
  // The count is taken from the size as it was opened, so a partial tail is found here.
  if (int64_t tail = size % int64_t(kQuestionRecordSize); tail != 0)
    Finding(check, file, "record " + std::to_string(count + 1),
            "partial record of " + std::to_string(tail) + " bytes");
  if (EqualsIgnoreCase(file, kRegularFile) && count > int64_t(kQuestionFlagCount))
    Finding(check, file,
            "records " + std::to_string(kQuestionFlagCount + 1) + " to " + std::to_string(count),
            "players' question flags cover only the first 500 questions");
}

void CheckPlayerFile(CheckRun& check) {
  const std::string file = kPlayerFileUpper;
  int64_t size = 0;
  if (int rc = FileSize(check.tool.dir, file, size)) {
    if (rc != kFileNotFound) Unreadable(check, file, rc);
    return;
  }
  int64_t count = size / int64_t(kPlayerRecordSize);
  if (int64_t tail = size % int64_t(kPlayerRecordSize); tail != 0)
    Finding(check, file, "record " + std::to_string(count + 1),
            "partial record of " + std::to_string(tail) + " bytes");
  if (count > kMaxPlayers)
    Finding(check, file, "size",
            std::to_string(count) + " players, more than the " + std::to_string(kMaxPlayers) +
                " that DOS-era tools can handle");
}

// Splits on CR LF as the installer writes; `proper` is false at the first line that ends
// otherwise (a bare CR or LF, or no line end at the end of the file).
std::vector<std::string> ConfigLines(const std::string& bytes, int& badLine) {
  std::vector<std::string> lines;
  badLine = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    std::string line = bytes.substr(start, end == std::string::npos ? end : end - start);
    lines.push_back(line);
    bool crlf = end != std::string::npos && bytes.compare(end, 2, "\r\n") == 0;
    if (!crlf && badLine == 0) badLine = int(lines.size());
    if (end == std::string::npos) break;
    start = end + (crlf ? 2 : 1);
  }
  return lines;
}

void CheckNumberLine(CheckRun& check, const std::string& file,
                     const std::vector<std::string>& lines, int line, const char* field,
                     int highest) {
  if (int(lines.size()) < line) return;
  NumberResult value = ParseNumber(lines[size_t(line - 1)]);
  if (value.error != 0 || value.value < 1 || value.value > highest)
    Finding(check, file, "line " + std::to_string(line) + ", " + field,
            "\"" + Cp437ToUtf8(lines[size_t(line - 1)]) + "\" is not a number from 1 to " +
                std::to_string(highest));
}

void CheckConfigFile(CheckRun& check, const std::string& file) {
  std::string bytes;
  if (int rc = ReadFileBytes(check.tool.dir, file, bytes)) return Unreadable(check, file, rc);
  int badLine = 0;
  std::vector<std::string> lines = ConfigLines(bytes, badLine);
  if (badLine != 0) Finding(check, file, "line " + std::to_string(badLine), "not ended by CR LF");
  if (lines.size() != size_t(kConfigLines))
    Finding(check, file, "size",
            std::to_string(lines.size()) + " lines, expected " + std::to_string(kConfigLines));
  if (lines.size() >= 3 && lines[2] != "N")
    Finding(check, file, "line 3", "\"" + Cp437ToUtf8(lines[2]) + "\", expected \"N\"");
  CheckNumberLine(check, file, lines, 4, "games per day", 100);
  CheckNumberLine(check, file, lines, 5, "minutes per game", 500);
  for (int n = 1; n <= kCategoryCount; ++n) {
    size_t line = size_t(kConfigHeaderLines + n);
    if (lines.size() >= line && lines[line - 1].size() > kCategoryNameCapacity)
      Finding(check, file, "line " + std::to_string(line) + ", category " + std::to_string(n),
              std::to_string(lines[line - 1].size()) +
                  " characters; the editor reads only the first 76");
  }
}

// QZRILL.CFG and QZRILL<n>.CFG, as they are named on disk, in name order.
std::vector<std::string> ConfigFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& name : ListDirectory(dir)) {
    if (IsDoorConfigFileName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int Check(ToolRun& run) {
  CheckRun check{run};
  CheckQuestionFile(check, kRegularFile, /*required=*/true);
  CheckQuestionFile(check, kUploadFile, /*required=*/false);
  CheckPlayerFile(check);
  for (const std::string& config : ConfigFiles(run.dir)) CheckConfigFile(check, config);
  if (check.unreadable) return kExitFailed;
  return check.findings ? kExitFindings : kExitOk;
}

}  // namespace

void AddCheckCommand(CLI::App& app, ToolRun& run) {
  CLI::App* sub = app.add_subcommand(
      "check",
      "Check QZDATA.DAT, UPLOAD.DAT, QZUSER.DAT and the QZRILL*.CFG files that exist. One "
      "line per finding; exit code 0 when clean, 1 with findings, 2 when a file cannot be "
      "read.");
  sub->callback([&run] { run.exitCode = Check(run); });
}

}  // namespace qz

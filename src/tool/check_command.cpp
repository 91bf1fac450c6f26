// qztool check: reports what in the door's files the editor or the game would trip over.
// One line per finding: file, record or line, field, what is wrong.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

#include "door/door_files.h"
#include "door/player_file.h"
#include "door/recovery_journal.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/number_conversion.h"
#include "tool/question_dupes.h"
#include "tool/terminal_text.h"
#include "tool/tool.h"

namespace qz {

namespace {

struct CheckRun {
  ToolRun& tool;
  bool findings = false;
  bool unreadable = false;
};

void Finding(CheckRun& check, const std::string& file, const std::string& where,
             const std::string& what) {
  std::fprintf(check.tool.out, "%s: %s: %s\n", EscapeForTerminal(file).c_str(), where.c_str(),
               EscapeForTerminal(what).c_str());
  check.findings = true;
}

void Unreadable(CheckRun& check, const std::string& file, int error) {
  Complain(check.tool, file, DescribeFileError(error));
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

// An answer with small letters came from elsewhere than the editor or an import, and the
// game may never accept it (AnswerCapital).
void CheckAnswerCapitals(CheckRun& check, const std::string& file,
                         const std::vector<QuestionRecord>& records) {
  for (size_t i = 0; i < records.size(); ++i) {
    std::string answer(records[i].answer.Text());
    if (AnswerInCapitals(answer) != answer)
      Finding(check, file, RecordField(int64_t(i + 1), "Answer"),
              "\"" + Cp437ToUtf8(answer) +
                  "\" has small letters; the editor stores answers in capitals");
  }
}

// The game sends the texts to callers' terminals, where bytes 0-31 and 127 are control codes
// (ESC starts an escape sequence, CR breaks the line), although code page 437 draws glyphs
// for them on the PC screen. A length byte past the field is reported already, and the
// padding it takes in would only repeat that.
template <size_t N>
void CheckControlBytes(CheckRun& check, const std::string& file, int64_t record, const char* field,
                       const CountedString<N>& text) {
  if (text.length > N) return;
  size_t at = FindControlByte(text.Text());
  if (at == std::string_view::npos) return;
  const auto byte = uint8_t(text.Text()[at]);
  Finding(check, file, RecordField(record, field),
          "character " + std::to_string(at + 1) + " is byte " + std::to_string(byte) + " (" +
              ControlByteName(byte) + "), a control code on callers' terminals");
}

void CheckControlBytes(CheckRun& check, const std::string& file,
                       const std::vector<QuestionRecord>& records) {
  for (size_t i = 0; i < records.size(); ++i) {
    const QuestionRecord& q = records[i];
    const auto record = int64_t(i + 1);
    CheckControlBytes(check, file, record, "Question1", q.question1);
    CheckControlBytes(check, file, record, "Question2", q.question2);
    CheckControlBytes(check, file, record, "Answer", q.answer);
    CheckControlBytes(check, file, record, "UploadedBy", q.uploadedBy);
    CheckControlBytes(check, file, record, "RealName", q.realName);
  }
}

// The same question asked twice, in one file or across both (qztool dupes lists them all).
void CheckDuplicates(CheckRun& check, const std::vector<std::string>& files,
                     const std::vector<std::vector<QuestionRecord>>& records) {
  for (const DuplicatePair& pair : FindDuplicates(records, /*near=*/false))
    Finding(check, files[pair.second.file], "record " + std::to_string(pair.second.record),
            "the same question and answer as " + files[pair.first.file] + " record " +
                std::to_string(pair.first.record));
}

// The texts of the question files that can be read whole; the others are reported already.
void CheckQuestionTexts(CheckRun& check) {
  std::vector<std::string> files;
  std::vector<std::vector<QuestionRecord>> records;
  for (const char* file : {kRegularFile, kUploadFile}) {
    std::vector<QuestionRecord> read;
    if (ReadQuestions(check.tool.dir, file, read) != kOk) continue;
    CheckAnswerCapitals(check, file, read);
    CheckControlBytes(check, file, read);
    files.push_back(file);
    records.push_back(std::move(read));
  }
  CheckDuplicates(check, files, records);
}

void CheckPlayerFile(CheckRun& check) {
  const std::string file = kPlayerFile;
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

// The lines as a sysop's editor may have left them, every byte read (CR LF, CR and LF each
// end one); `badLine` is the first that ends otherwise than the installer writes, by CR LF
// (a bare CR or LF, or no line end at the end of the file), or 0.
std::vector<std::string> ConfigLines(const std::string& bytes, int& badLine) {
  std::vector<std::string> lines;
  badLine = 0;
  ConfigLineReader reader(bytes, {.lfEndsLine = true, .stopAtByte26 = false});
  while (!reader.AtEnd()) {
    LineEnd end = LineEnd::kNone;
    lines.emplace_back(reader.Next(&end));
    if (end != LineEnd::kCrLf && badLine == 0) badLine = int(lines.size());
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

// A journal that some writer left: each one holds changes that no question file has yet, and
// only an operator can say what becomes of them.
void CheckJournal(CheckRun& check, const std::string& name) {
  for (const std::string file : {kRegularFile, kUploadFile}) {
    const std::string pending = RecoveryJournalName(file);
    if (EqualsIgnoreCase(name, pending))
      return Finding(check, name, "pending recovery journal",
                     "unsaved changes to " + file +
                         " of a QZM run that did not end (or is still running); open QZM here, "
                         "choose " +
                         file + " and answer its recovery question");
    std::string keptFor;
    if (IsSetAsideJournal(name, &keptFor) == SetAsideJournal::kRecoveryJournal && keptFor == file)
      return Finding(check, name, "set-aside recovery journal",
                     "changes to " + file + " that QZM kept aside, not applied; to have them " +
                         "offered again, rename it to " + pending +
                         " (while there is none) and open QZM; otherwise delete it");
  }
  if (EqualsIgnoreCase(name, kJournalName))
    return Finding(check, name, "pending save journal",
                   "a save that was decided but not completed; the next writer to open the "
                   "door (QZM, or a qztool command that writes) completes it");
  if (IsSetAsideJournal(name) == SetAsideJournal::kSaveJournal)
    Finding(check, name, "set-aside save journal",
            "a save that could not be completed; compare the renames it lists with the files, "
            "then delete it");
}

void CheckJournals(CheckRun& check) {
  std::vector<std::string> names = ListDirectory(check.tool.dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) CheckJournal(check, name);
}

int Check(ToolRun& run) {
  CheckRun check{run};
  // A directory that cannot be listed hides its journals and leftovers: no clean bill.
  const std::string where = DirOf(run.dir);
  if (int why = CheckReadAccess(where)) {
    Complain(run, where, "the door directory cannot be read (" + SystemErrorWords(why) + ")");
    return kExitFailed;
  }
  CheckQuestionFile(check, kRegularFile, /*required=*/true);
  CheckQuestionFile(check, kUploadFile, /*required=*/false);
  CheckQuestionTexts(check);
  CheckPlayerFile(check);
  for (const std::string& config : ConfigFiles(run.dir)) CheckConfigFile(check, config);
  CheckJournals(check);
  if (check.unreadable) return kExitFailed;
  return check.findings ? kExitFindings : kExitOk;
}

}  // namespace

void AddCheckCommand(CLI::App& app, ToolRun& run) {
  CLI::App* sub = app.add_subcommand(
      "check",
      "Check QZDATA.DAT, UPLOAD.DAT, QZUSER.DAT and the QZRILL*.CFG files that exist, and "
      "report journals of unsaved or set-aside changes. One line per finding; exit code 0 "
      "when clean, 1 with findings, 2 when a file cannot be read.");
  sub->callback([&run] { run.exitCode = Check(run); });
}

}  // namespace qz

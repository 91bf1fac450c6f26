// qztool import: appends the questions of a file in one of the formats of import_formats.h
// to a question file. The file is read as a stream and every question checked before
// anything is written; the question file is then replaced in one step through the save core.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <memory>

#include "door/door_files.h"
#include "door/save_core.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "tool/import_convert.h"
#include "tool/import_undo.h"
#include "tool/legacy_encoding.h"
#include "tool/question_dupes.h"
#include "tool/terminal_text.h"
#include "tool/tool.h"

namespace qz {

namespace {

// A file of nothing but bad lines is not worth a message for each of them.
constexpr int kMostReportedErrors = 100;

struct ImportOptions {
  std::string textFile;
  std::string into = kRegularFile;
  std::string format;  // "" chooses by the file's first character
  int category = 0;
  std::string categoryMap;
  std::string uploadedBy = "Sysop";
  bool transliterate = false;
  bool verbose = false;  // each question taken with a warning, not only their count
  bool strict = false;   // what would be taken with a warning is refused
  bool dryRun = false;   // everything but the writing, and no lock
  bool skipDuplicates = false;
  std::string encoding = "utf8";
};

ImportFormat ChooseFormat(const std::string& format, TextStream& stream) {
  if (format == "star") return ImportFormat::kStar;
  if (format == "opentdb") return ImportFormat::kOpenTdb;
  if (format == "json") return ImportFormat::kJson;
  if (format == "csv") return ImportFormat::kCsv;
  int first = stream.PeekSignificant();
  return first == '['   ? ImportFormat::kJson
         : first == '{' ? ImportFormat::kOpenTdb
                        : ImportFormat::kCsv;
}

// The questions the target holds now: the import may add only so many more.
int ExistingQuestions(ToolRun& run, const std::string& into, int64_t& count) {
  FileSeen seen;
  int rc = LookAtFile(ResolvePath(run.dir, into), seen);
  // The uploads may be gone after a merge, and a new door has no questions yet: the
  // import makes the file.
  if (rc == kFileNotFound) return count = 0, kOk;
  if (rc != kOk) return Complain(run, into, DescribeFileError(rc));
  if (seen.size % int64_t(kQuestionRecordSize) != 0)
    return Complain(run, into, "ends in a partial record; see qztool check");
  count = seen.size / int64_t(kQuestionRecordSize);
  return kOk;
}

// The size and checksum of the file the import adds to, as the lock holds it; a missing file
// is one of no bytes, which the import creates.
int IdentifyTarget(ToolRun& run, const std::string& into, ImportRecord& undo) {
  undo.file = EqualsIgnoreCase(into, kUploadFile) ? kUploadFile : kRegularFile;
  int rc = IdentifyWholeFile(run.dir, into, undo.before);
  undo.created = rc == kFileNotFound;
  if (undo.created)
    undo.before = {0, Checksum64(nullptr, 0)};
  else if (rc != kOk)
    return Complain(run, into, DescribeFileError(rc));
  return kExitOk;
}

// The questions that the import's are compared with: those of the file it adds to and, for
// uploads, those of "QZDATA.DAT" too, which merge compares them with in the end.
int ReadDoorQuestions(ToolRun& run, const std::string& into, ImportDuplicates& duplicates) {
  std::vector<std::string> files{kRegularFile};
  if (EqualsIgnoreCase(into, kUploadFile)) files.push_back(kUploadFile);
  for (const std::string& file : files) {
    std::vector<QuestionRecord> records;
    int rc = ReadQuestions(run.dir, file, records);
    if (rc == kFileNotFound) continue;
    if (rc != kOk) return Complain(run, file, DescribeFileError(rc));
    duplicates.AddFile(file, records);
  }
  return kOk;
}

// What one reading gathers: the records while the file is good, and the count of bad ones.
struct ImportReading {
  ToolRun& run;
  const ImportOptions& options;
  const ImportSettings& settings;
  int64_t room = 0;
  int64_t good = 0;
  int errors = 0;
  int extraStarLines = 0;
  ImportDuplicates duplicates{};
  std::vector<std::string> duplicateLines{};  // reported once the import goes ahead
  std::vector<QuestionRecord> added{};
  std::vector<std::string> notes{};
  // "written as" lines of --transliterate, printed only when the import goes ahead: after a
  // refusal they would describe texts that were not written.
  std::vector<std::string> changedTexts{};
  // Answers of an export that had small letters, put in capitals: a change to the door's
  // own bytes, which the sysop is told of.
  std::vector<std::string> capitalizedAnswers{};
};

bool ReportRowError(ImportReading& r, const std::string& error) {
  Complain(r.run, r.options.textFile, error);
  if (++r.errors < kMostReportedErrors) return true;
  Complain(r.run, r.options.textFile,
           "stopped reading after " + std::to_string(kMostReportedErrors) + " bad questions");
  return false;
}

std::string ExtraStarsAt(const RawQuestion& raw) {
  return Place(raw) + ": more than one \"*\"";
}

// A star line with more than one "*" may have been split inside its question (M*A*S*H):
// it is counted, and with --verbose named with what was stored of it.
void NoteExtraStars(ImportReading& r, const RawQuestion& raw, const QuestionRecord& q) {
  ++r.extraStarLines;
  if (!r.options.verbose) return;
  std::string question = Cp437ToUtf8(q.question1.Text());
  if (!q.question2.Text().empty()) question += " " + Cp437ToUtf8(q.question2.Text());
  Complain(r.run, r.options.textFile,
           ExtraStarsAt(raw) + "; stored question \"" + question + "\", answer \"" +
               Cp437ToUtf8(q.answer.Text()) + "\"");
}

void ReportExtraStars(const ImportReading& r) {
  if (r.extraStarLines == 0) return;
  const int n = r.extraStarLines;
  Complain(r.run, r.options.textFile,
           std::to_string(n) + (n == 1 ? " line has" : " lines have") +
               " more than one \"*\"; the first \"*\" divided and the first answer was "
               "kept (--verbose names " +
               (n == 1 ? "it" : "them") + ", --strict refuses " + (n == 1 ? "it" : "them") + ")");
}

// Letters a to z, which the editor never stores in an answer.
bool HasSmallLetters(std::string_view answer) {
  return std::any_of(answer.begin(), answer.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// An answer that a file from export gave with small letters was the door's own, stored
// before (check names such answers, since the game compares capitals): putting it in
// capitals changes the door's bytes, and so it is said, on the error stream, once the
// import goes ahead.
void ReportSmallLetters(const ImportReading& r) {
  for (const std::string& line : r.capitalizedAnswers)
    Complain(r.run, r.options.textFile,
             line + ", in capitals as the editor stores answers and the game compares them");
}

// A question that the door's files or the file itself already hold, by merge's rule.
bool IsDuplicate(ImportReading& r, const RawQuestion& raw, const QuestionRecord& q) {
  std::string first = r.duplicates.Find(q, Place(raw));
  if (first.empty()) return false;
  r.duplicateLines.push_back(
      Place(raw) + (r.options.skipDuplicates ? " left out, the same as " : ": the same as ") +
      first + ": " + QuotedQuestion(q));
  return true;
}

// One question as the format's reader took it from the file: made a record, checked, and
// added to the import, or reported; false asks the reader to stop.
bool AddImportedQuestion(ImportReading& r, RawQuestion& raw) {
  QuestionRecord q;
  std::string error;
  r.notes.clear();
  bool ok = ToRecord(raw, r.settings, q, r.notes, error);
  if (ok && r.errors == 0)
    for (const std::string& note : r.notes)
      r.changedTexts.push_back(EscapeForTerminal(r.options.textFile) + ": " +
                               EscapeForTerminal(note));
  if (!ok) return ReportRowError(r, error);
  if (raw.extraStars && r.options.strict)
    return ReportRowError(r, ExtraStarsAt(raw) + " (refused by --strict)");
  if (raw.extraStars) NoteExtraStars(r, raw, q);
  if (raw.fromExport && HasSmallLetters(raw.cells[kColAnswer].value_or("")))
    r.capitalizedAnswers.push_back(Where(raw, kColAnswer) + ": \"" +
                                   Trimmed(*raw.cells[kColAnswer]) + "\" stored as \"" +
                                   Cp437ToUtf8(q.answer.Text()) + "\"");
  // Before the count of room, so that a file that fits without its duplicates is taken.
  if (IsDuplicate(r, raw, q) && r.options.skipDuplicates) return true;
  if (++r.good > r.room) {
    ReportRowError(r, Place(raw) + ": " + r.options.into + " would hold more than " +
                          std::to_string(kMostQuestions) + " questions");
    return false;
  }
  // Once the import is refused, only the messages matter.
  if (r.errors == 0) r.added.push_back(q);
  return true;
}

// Every question of the file as a record; false after reporting what is wrong.
bool ReadRecords(ImportReading& r) {
  const std::string& path = r.options.textFile;
  // "-" is standard input, as a pipe from a download gives it; it is not closed here.
  const bool piped = path == "-";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      piped ? stdin : std::fopen(path.c_str(), "rb"),
      piped ? [](std::FILE*) { return 0; } : std::fclose);
  if (!file) return Complain(r.run, path, DescribeFileError(DosErrorFromErrno(errno))), false;
  TextStream stream(file.get());
  LegacyTable table;
  if (r.options.encoding == "latin1") {
    if (!Windows1252Table(table))
      return Complain(r.run, path, "ICU cannot convert Windows-1252 here"), false;
    stream.Decode(&table);
  }
  ImportFormat format = ChooseFormat(r.options.format, stream);
  FormatReading reading;
  reading.take = [&r](RawQuestion& raw) { return AddImportedQuestion(r, raw); };
  reading.rowError = [&r](const std::string& error) { return ReportRowError(r, error); };
  std::string error;
  bool whole = format == ImportFormat::kCsv    ? ReadCsvQuestions(stream, reading, error)
               : format == ImportFormat::kStar ? ReadStarQuestions(stream, reading, error)
                                               : ReadJsonQuestions(stream, format, reading, error);
  ReportExtraStars(r);
  if (stream.Failed()) error = "read error";
  if (!error.empty()) return Complain(r.run, path, error), false;
  return whole && r.errors == 0;
}

// Each duplicate, once the import goes ahead: with --skip-duplicates what was left out, as
// merge names it; without, a warning for each question added all the same.
void ReportDuplicates(const ImportReading& r) {
  const std::string file = EscapeForTerminal(r.options.textFile);
  const size_t n = r.duplicateLines.size();
  if (n == 0) return;
  if (!r.options.skipDuplicates) {
    for (const std::string& line : r.duplicateLines) Complain(r.run, r.options.textFile, line);
    Complain(r.run, r.options.textFile,
             std::to_string(n) + (n == 1 ? " question repeats" : " questions repeat") +
                 " a question of the door or of the file; --skip-duplicates leaves " +
                 (n == 1 ? "it" : "them") + " out");
    return;
  }
  for (const std::string& line : r.duplicateLines)
    std::fprintf(r.run.out, "%s %s\n", file.c_str(), EscapeForTerminal(line).c_str());
  std::fprintf(r.run.out, "%zu %s left out as %s of questions in the door or earlier in %s.\n", n,
               n == 1 ? "question" : "questions", n == 1 ? "a duplicate" : "duplicates",
               file.c_str());
}

void PrintChangedTexts(const ImportReading& r) {
  for (const std::string& line : r.changedTexts) std::fprintf(r.run.out, "%s\n", line.c_str());
}

// What the import would add, without writing or locking anything.
int DryRun(ToolRun& run, const ImportReading& r, int64_t existing) {
  const std::string& into = r.options.into;
  const size_t n = r.added.size();
  if (n != 0) PrintChangedTexts(r);
  FileSeen seen;
  if (n != 0 && EqualsIgnoreCase(into, kRegularFile) &&
      LookAtFile(ResolvePath(run.dir, into), seen) == kFileNotFound)
    std::fprintf(run.out, "%s is not there; the import would make it.\n", into.c_str());
  if (n == 0)
    std::fprintf(run.out, "No questions to add from %s; %s is unchanged (dry run).\n",
                 EscapeForTerminal(r.options.textFile).c_str(), into.c_str());
  else if (n == 1)
    std::fprintf(run.out,
                 "1 question would be added to %s as number %lld; nothing written (dry run).\n",
                 into.c_str(), (long long)existing + 1);
  else
    std::fprintf(run.out,
                 "%zu questions would be added to %s as numbers %lld to %lld; nothing written "
                 "(dry run).\n",
                 n, into.c_str(), (long long)existing + 1, (long long)(existing + int64_t(n)));
  ReportDuplicates(r);
  ReportSmallLetters(r);
  return kExitOk;
}

int Import(ToolRun& run, const ImportOptions& options) {
  const std::string& into = options.into;
  if (options.format == "star" && options.category == 0)
    return Complain(run, options.textFile, "star questions name no category; give --category N");
  ImportSettings settings;
  settings.uploadedBy = options.uploadedBy;
  settings.fallbackCategory = options.category;
  bool configFound = false;
  std::string configFile;
  if (int rc = LoadCategoryNames(run, settings.doorNames, configFound, configFile))
    return Complain(run, configFile, DescribeFileError(rc));
  std::string error;
  if (!options.categoryMap.empty() &&
      !ReadCategoryMap(options.categoryMap, settings.categoryMap, error))
    return Complain(run, options.categoryMap, error);
  Transliteration transliteration;
  if (options.transliterate) {
    if (!transliteration.Ready())
      return Complain(run, options.textFile, "ICU's transliteration is not available");
    settings.transliteration = &transliteration;
  }
  // Checked once here, not as every question's error that falls back on it.
  std::vector<std::string> notes;
  if (!SettleUploadedBy(settings, notes, error)) return Complain(run, "--uploaded-by", error);
  for (const std::string& note : notes)
    std::fprintf(run.out, "%s\n", EscapeForTerminal(note).c_str());
  int64_t existing = 0;
  if (int code = ExistingQuestions(run, into, existing)) return code;
  // Bad input is found before the lock is taken, so that it leaves the door as it was.
  ImportReading reading{run, options, settings};
  reading.room = kMostQuestions - existing;
  // Room for every question that may come, taken from the system as it is filled: a vector
  // that grew by doubling would hold its old and new copies at once.
  reading.added.reserve(size_t(reading.room));
  // Said as report says it: the sysop named a file that the door lacks, and every category
  // name of the file will fall back.
  if (!configFound && run.configNumberGiven)
    Complain(run, configFile, "not found; the categories have no names", kExitOk);
  if (int code = ReadDoorQuestions(run, into, reading.duplicates)) return code;
  if (!ReadRecords(reading)) return kExitFailed;
  if (options.dryRun) return DryRun(run, reading, existing);
  // Every question is compared by now; the save has more use for the memory.
  reading.duplicates = ImportDuplicates{};
  std::vector<QuestionRecord>& added = reading.added;
  DoorWriter door;
  if (int code = OpenDoorForWriting(run, run.dir, door, "qztool import", {into}, into)) return code;

  if (added.empty()) {
    std::fprintf(run.out, "No questions %s %s; %s is unchanged.\n",
                 reading.duplicateLines.empty() ? "in" : "to add from",
                 EscapeForTerminal(options.textFile).c_str(), into.c_str());
    ReportDuplicates(reading);
    return kExitOk;
  }
  // Looked at again under the lock: the game may have appended uploads meanwhile.
  if (int code = ExistingQuestions(run, into, existing)) return code;
  int64_t total = existing + int64_t(added.size());
  if (total > kMostQuestions)
    return Complain(
        run, into,
        std::to_string(total) + " questions, more than " + std::to_string(kMostQuestions));
  // What the file is before the save, so that the copy kept for undo-import can be checked
  // against it.
  ImportRecord undo;
  undo.from = options.textFile;
  if (int code = IdentifyTarget(run, into, undo)) return code;
  SaveRequest request;
  request.dir = run.dir;
  request.target = ResolveName(run.dir, into);
  request.rewrite = SaveRequest::kAppend;
  request.appended = &added;
  SaveSteps steps;
  StopSignalCatcher catcher;
  int signal = 0;
  steps.checkStop = [&run, &signal] { return (signal = run.stopRequested()) != 0; };
  SaveResult result;
  if (ErrorValue error = door.Save(request, steps, result))
    return ComplainOfSave(run, error, signal);
  PrintChangedTexts(reading);
  // Uploads are missing after every merge; the game's own file only in a new door, or when
  // -C names the wrong directory, which this line lets the sysop see.
  if (undo.created && undo.file == kRegularFile)
    std::fprintf(run.out, "%s was not there; the import made it.\n", into.c_str());
  const auto first = (long long)(result.written - int64_t(added.size()) + 1);
  if (added.size() == 1)
    std::fprintf(run.out, "1 question added to %s as number %lld.\n", into.c_str(), first);
  else
    std::fprintf(run.out, "%zu questions added to %s as numbers %lld to %lld.\n", added.size(),
                 into.c_str(), first, (long long)result.written);
  ReportDuplicates(reading);
  ReportSmallLetters(reading);
  undo.added = int64_t(added.size());
  // The questions are no longer needed; the copy for undo-import reads the whole file.
  std::vector<QuestionRecord>().swap(added);
  return KeepImportForUndo(run, door, undo);
}

}  // namespace

void AddImportCommand(CLI::App& app, ToolRun& run) {
  auto options = std::make_shared<ImportOptions>();
  CLI::App* sub = app.add_subcommand(
      "import",
      "Append the questions of a file to a question file, numbered on from its last: CSV "
      "with named columns or in the export's order, the JSON of export --format json, "
      "question packs of the star and Open Trivia Database formats. Answers are stored in "
      "capitals, as the editor stores them. Any bad question stops the import before "
      "anything is written.");
  sub->add_option("TEXTFILE", options->textFile,
                  "The file (UTF-8), read from where qztool was started; - reads standard "
                  "input")
      ->required();
  sub->add_option("--into", options->into, "The question file to add to")
      ->check(CLI::IsMember({kRegularFile, kUploadFile}, CLI::ignore_case))
      ->capture_default_str();
  sub->add_option("--format", options->format,
                  "csv, json, star or opentdb; by default json when the file starts with "
                  "\"[\", opentdb with \"{\", csv otherwise")
      ->transform(CLI::IsMember({"csv", "json", "star", "opentdb"}, CLI::ignore_case));
  sub->add_option("--category", options->category,
                  "The category (1-16) of questions that name none, or a name that matches "
                  "none")
      ->check(CLI::Range(1, kCategoryCount));
  sub->add_option("--category-map", options->categoryMap,
                  "A CSV of category names and numbers 1-16, for names the door does not use");
  sub->add_option("--uploaded-by", options->uploadedBy,
                  "UploadedBy and RealName where the file has neither")
      ->capture_default_str();
  sub->add_flag("--transliterate", options->transliterate,
                "Replace characters that code page 437 lacks by the closest text, reporting "
                "each changed line");
  sub->add_flag("--verbose", options->verbose,
                "Name each star line with more than one \"*\" and what was stored of it");
  sub->add_flag("--strict", options->strict,
                "Refuse star lines with more than one \"*\" instead of keeping the first answer");
  sub->add_option("--encoding", options->encoding,
                  "utf8, or latin1 for a file in Latin-1 or Windows-1252")
      ->transform(CLI::IsMember({"utf8", "latin1"}, CLI::ignore_case))
      ->capture_default_str();
  sub->add_flag("--dry-run", options->dryRun,
                "Read and check everything and print what the import would do, but write "
                "nothing and take no lock");
  sub->add_flag("--skip-duplicates", options->skipDuplicates,
                "Leave out questions that exactly duplicate one of the file added to (and of "
                "QZDATA.DAT, for uploads) or an earlier one of TEXTFILE (see dupes), naming "
                "each; without it, each is added and reported");
  sub->callback([&run, options] { run.exitCode = Import(run, *options); });
}

}  // namespace qz

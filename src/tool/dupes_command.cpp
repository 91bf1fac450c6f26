// qztool dupes: duplicate questions within and across question files (question_dupes.h).
#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "door/door_files.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "tool/question_dupes.h"
#include "tool/terminal_text.h"
#include "tool/tool.h"

namespace qz {

namespace {

struct DupesOptions {
  std::vector<std::string> files;
  bool near = false;
  bool json = false;
};

// Rounds to two decimals for both output forms, so 0.666 gives "0.67". The buffer holds at most 15
// characters and the terminator.
std::string Score(double score) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", score);
  return text;
}

using Records = std::vector<std::vector<QuestionRecord>>;

// `place.file` indexes the outer vector from 0, while `place.record` counts from 1, so record 1 is
// element 0. Nothing is range-checked: the place must come from FindDuplicates run on these same
// records.
const QuestionRecord& At(const Records& records, const QuestionPlace& place) {
  return records[place.file][size_t(place.record - 1)];
}

// The question (both lines as one) and the answer, in UTF-8.
std::string Text(const QuestionRecord& q) {
  std::string text = Cp437ToUtf8(q.question1.Text());
  // The joining space is added only when there is a second line, so a one-line question gets no
  // trailing blank.
  if (!q.question2.Text().empty()) text += " " + Cp437ToUtf8(q.question2.Text());
  return text;
}

// Each pair with both questions under it, so that the sysop need not look the numbers up.
void WriteLines(ToolRun& run, const std::vector<std::string>& files, const Records& records,
                const std::vector<DuplicatePair>& pairs) {
  for (const DuplicatePair& p : pairs) {
    // The casts make the record numbers match %lld whatever type the platform uses for 64-bit
    // integers.
    std::fprintf(run.out, "%s record %lld, %s record %lld: %s %s\n", files[p.first.file].c_str(),
                 (long long)p.first.record, files[p.second.file].c_str(),
                 (long long)p.second.record, p.exact ? "exact" : "near", Score(p.score).c_str());
    for (const QuestionPlace& place : {p.first, p.second})
      std::fprintf(run.out, "  %s\n",
                   EscapeForTerminal(QuotedQuestion(At(records, place))).c_str());
  }
}

// Uses ordered_json so that the keys come out in the order they are assigned here. With no pairs
// it still prints a valid empty array.
void WriteJson(ToolRun& run, const std::vector<std::string>& files, const Records& records,
               const std::vector<DuplicatePair>& pairs) {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const DuplicatePair& p : pairs) {
    nlohmann::ordered_json pair;
    pair["file1"] = files[p.first.file];
    pair["record1"] = p.first.record;
    pair["file2"] = files[p.second.file];
    pair["record2"] = p.second.record;
    pair["kind"] = p.exact ? "exact" : "near";
    // Going through the rounded text gives JSON the same two decimals as the line output: 2/3
    // becomes 0.67, not 0.6666666666666666.
    pair["score"] = std::stod(Score(p.score));
    pair["text1"] = Text(At(records, p.first));
    pair["answer1"] = Cp437ToUtf8(At(records, p.first).answer.Text());
    pair["text2"] = Text(At(records, p.second));
    pair["answer2"] = Cp437ToUtf8(At(records, p.second).answer.Text());
    all.push_back(pair);
  }
  std::fprintf(run.out, "%s\n", all.dump(2).c_str());
}

// Takes the options by value because the default file names are filled in below.
int Dupes(ToolRun& run, DupesOptions options) {
  // Must be noted before the defaults go in, since afterwards the list is never empty.
  bool named = !options.files.empty();
  if (!named) options.files = {kRegularFile, kUploadFile};
  std::vector<std::vector<QuestionRecord>> records;
  std::vector<std::string> files;
  for (const std::string& file : options.files) {
    // The slot is added first so that the file is read straight into it.
    records.emplace_back();
    int rc = ReadQuestions(run.dir, file, records.back());
    // The uploads are often merged away; only a file that was named must be there.
    if (rc == kFileNotFound && !named && EqualsIgnoreCase(file, kUploadFile)) {
      // Drops the slot of the skipped file, so that records[i] still belongs to files[i]; a pair's
      // file index is used on both.
      records.pop_back();
      continue;
    }
    // Any other failure ends the command before a pair is printed.
    if (rc != kOk) return Complain(run, file, DescribeFileError(rc));
    files.push_back(file);
  }
  std::vector<DuplicatePair> pairs = FindDuplicates(records, options.near);
  if (options.json)
    WriteJson(run, files, records, pairs);
  else
    WriteLines(run, files, records, pairs);
  return pairs.empty() ? kExitOk : kExitFindings;
}

}  // namespace

void AddDupesCommand(CLI::App& app, ToolRun& run) {
  // Shared with the callback, which runs during parsing, after this function has returned; the
  // option bindings point into the same object. `run` is held by reference and must outlive the
  // parse.
  auto options = std::make_shared<DupesOptions>();
  CLI::App* sub = app.add_subcommand(
      "dupes",
      "List duplicate questions within and across question files: the same question and "
      "answer once case, spaces and punctuation are folded away, and with --near the same "
      "answer and questions that share at least 3/5 of their words. One pair a line, each "
      "followed by its two questions and answers; exit code 0 when there are none, 1 when "
      "there are some.");
  sub->add_option("FILE", options->files,
                  "Question files in the door directory (default QZDATA.DAT and UPLOAD.DAT)");
  sub->add_flag("--near", options->near, "List near duplicates as well");
  sub->add_flag("--json", options->json, "Print the pairs as a JSON array");
  sub->callback([&run, options] { run.exitCode = Dupes(run, *options); });
}

}  // namespace qz

// qztool demo, questions, dump and generate: data files from their text form
// (tool/record_text.h) and back, for demo doors, tests and benches.
#include <CLI/CLI.hpp>

#include "door/door_files.h"
#include "platform/dos_files.h"
#include "platform/number_conversion.h"
#include "tool/record_text.h"
#include "tool/tool.h"

namespace qz {

namespace {

// Arguments of the four subcommands, which all fill one shared instance. `source` is a directory
// for demo and a file for questions and dump. `count` stays text so that Generate can parse it and
// report a bad one in its own words.
struct BuildOptions {
  std::string source;
  std::string target;
  std::string count;
};

// Splits at the last '/', which stays on the directory: "a/b/q" gives "a/b/" and "q", and "/q"
// gives "/" rather than an empty directory. A bare "q" gives "." and "q"; a path that ends in '/'
// gives an empty name.
void SplitPath(const std::string& path, std::string& dir, std::string& name) {
  size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reports a failure itself, under the path as the user gave it, so a caller that gets false only
// has to pass on a failing exit code.
bool ReadText(ToolRun& run, const std::string& path, std::string& bytes) {
  std::string dir, name;
  SplitPath(path, dir, name);
  int rc = ReadFileBytes(dir, name, bytes);
  if (rc != kOk) Complain(run, path, DescribeFileError(rc));
  return rc == kOk;
}

// Writes `bytes` as the file `path` of the directory that `door` opened.
bool WriteFile(ToolRun& run, DoorWriter& door, const std::string& path, const std::string& bytes) {
  std::string dir, name;
  SplitPath(path, dir, name);
  // Only the name goes to the door, which already has its directory open; the full path serves the
  // message.
  int rc = door.ReplaceFile(name, bytes);
  if (rc != kOk) Complain(run, path, DescribeFileError(rc));
  return rc == kOk;
}

// Turns the text at `in` into file bytes with `convert`; errors name the file and line.
template <typename Convert>
bool Translate(ToolRun& run, const std::string& in, Convert convert, std::string& out) {
  std::string text;
  if (!ReadText(run, in, text)) return false;
  TextError error;
  if (convert(text, out, error)) return true;
  Complain(run, in, error.Describe());
  return false;
}

// Shares its signature with PlayerBytes and ConfigBytes, so that each can be a `convert` in
// BuildDemo's table. `out` is assigned only once the whole text has parsed; on failure it keeps
// what it held and `error` says why.
bool QuestionBytes(const std::string& text, std::string& out, TextError& error) {
  std::vector<QuestionRecord> records;
  if (!ParseQuestionText(text, records, error)) return false;
  out = PackQuestionFile(records);
  return true;
}

bool PlayerBytes(const std::string& text, std::string& out, TextError& error) {
  std::vector<PlayerRecord> players;
  if (!ParsePlayerText(text, players, error)) return false;
  out = PackPlayerFile(players);
  return true;
}

bool ConfigBytes(const std::string& text, std::string& out, TextError& error) {
  DoorConfig config;
  if (!ParseConfigText(text, config, error)) return false;
  out = FormatDoorConfig(config);
  return true;
}

// Files written into a door directory wait for whoever is changing it, and go in through
// the door's one way in for writers.
int OpenDirOf(ToolRun& run, const std::string& path, DoorWriter& door, const char* program) {
  std::string dir, name;
  SplitPath(path, dir, name);
  return OpenDoorForWriting(run, dir, door, program, {name}, path);
}

int BuildDemo(ToolRun& run, const BuildOptions& options) {
  const std::string& dest = options.target;
  // The directory has to exist before the door in it can be opened, so this comes first and
  // remains even if a source later turns out bad.
  if (MakeDirectory(dest) != kOk) return Complain(run, dest, "cannot make the directory");
  DoorWriter door;
  if (int code =
          OpenDoorForWriting(run, dest, door, "qztool demo", {kRegularFile, kUploadFile}, dest))
    return code;
  // One file of the demo: its text in SRC, the converter for it and its name in DEST. A plain
  // function pointer is enough because the converters capture nothing.
  struct Output {
    const char* source;
    bool (*convert)(const std::string&, std::string&, TextError&);
    const char* target;
  };
  // Kept in a named variable because the table below stores its c_str(); a temporary would be gone
  // before the write loop reads that pointer.
  const std::string configName = NodeConfigFileName("");
  const Output outputs[] = {{"questions.txt", QuestionBytes, kRegularFile},
                            {"uploads.txt", QuestionBytes, kUploadFile},
                            {"players.txt", PlayerBytes, kPlayerFile},
                            {"config.txt", ConfigBytes, configName.c_str()}};
  // Everything is read and checked before the first file is written.
  std::vector<std::string> contents;
  for (const Output& o : outputs) {
    // One entry per table row, in the same order: the write loop pairs contents[i] with
    // outputs[i].
    contents.emplace_back();
    if (!Translate(run, options.source + "/" + o.source, o.convert, contents.back()))
      return kExitFailed;
  }
  // Stops at the first failed write; files from earlier rows have been replaced by then and stay
  // so.
  for (size_t i = 0; i < contents.size(); ++i)
    if (!WriteFile(run, door, dest + "/" + outputs[i].target, contents[i])) return kExitFailed;
  return kExitOk;
}

// Converts before opening the door, so a mistake in the text is reported without waiting for the
// door or touching the target.
int BuildQuestions(ToolRun& run, const BuildOptions& options) {
  std::string bytes;
  if (!Translate(run, options.source, QuestionBytes, bytes)) return kExitFailed;
  DoorWriter door;
  if (int code = OpenDirOf(run, options.target, door, "qztool questions")) return code;
  return WriteFile(run, door, options.target, bytes) ? kExitOk : kExitFailed;
}

// Why `bytes` (the file `name`) cannot be a question file, or "" when it may be one: the
// player file by its name, or a first record whose length bytes overrun their fields.
std::string NotAQuestionFile(const std::string& name, const std::string& bytes) {
  if (EqualsIgnoreCase(name, kPlayerFile)) return "the player file, not a question file";
  struct Field {
    size_t offset, capacity;
  };
  // Each offset is that of a field's length byte, paired with the longest text the field can hold.
  // A length equal to the capacity still fits.
  constexpr Field kTexts[] = {{kOffsetRealName, decltype(QuestionRecord::realName)::kCapacity},
                              {kOffsetUploadedBy, decltype(QuestionRecord::uploadedBy)::kCapacity},
                              {kOffsetQuestion1, kQuestionTextCapacity},
                              {kOffsetQuestion2, kQuestionTextCapacity},
                              {kOffsetAnswer, kQuestionTextCapacity}};
  // Without one whole record there is nothing to judge, and the offsets below could lie past the
  // end; an empty file passes here too.
  if (bytes.size() < kQuestionRecordSize) return "";
  // The cast keeps lengths from 128 up intact: where char is signed, a byte of 200 would read as
  // -56 and turn into a huge number when compared with a size_t.
  for (const Field& field : kTexts)
    if (uint8_t(bytes[field.offset]) > field.capacity)
      return "not a question file: the first record's text lengths do not fit their fields";
  return "";
}

// Refuses a file that cannot hold questions before printing anything. One with a damaged tail
// still has its unpacked records printed, and only then is the complaint made and its code
// returned.
int Dump(ToolRun& run, const BuildOptions& options) {
  std::string bytes;
  if (!ReadText(run, options.source, bytes)) return kExitFailed;
  std::string dir, name;
  SplitPath(options.source, dir, name);
  if (std::string why = NotAQuestionFile(name, bytes); !why.empty())
    return Complain(run, options.source, why);
  std::vector<QuestionRecord> records;
  bool whole = UnpackQuestionFile(bytes, records);
  std::fputs(FormatQuestionText(records).c_str(), run.out);
  if (!whole)
    return Complain(
        run, options.source,
        std::to_string(bytes.size() % kQuestionRecordSize) + " bytes after the last whole record");
  return kExitOk;
}

// The count is checked before the door is opened, so a bad one leaves the target alone. Both 0 and
// kHighestQuestionNumber are accepted.
int Generate(ToolRun& run, const BuildOptions& options) {
  NumberResult count = ParseNumber(options.count);
  if (count.error != 0 || count.value < 0 || count.value > kHighestQuestionNumber)
    return Complain(
        run, options.count,
        "the count must be a number from 0 to " + std::to_string(kHighestQuestionNumber));
  DoorWriter door;
  if (int code = OpenDirOf(run, options.target, door, "qztool generate")) return code;
  return WriteFile(run, door, options.target, PackQuestionFile(GenerateQuestions(count.value)))
             ? kExitOk
             : kExitFailed;
}

}  // namespace

// Registers the subcommands; nothing runs until the app parses its command line and calls the
// callback of the one chosen. The callbacks hold `run` by reference, so it must outlive that
// parse, and leave their result in run.exitCode.
void AddBuildCommands(CLI::App& app, ToolRun& run) {
  // Shared ownership, because the parser writes to these strings and the callbacks read them after
  // this function has returned; each callback's copy of the pointer keeps them alive.
  auto options = std::make_shared<BuildOptions>();
  const char* group = "Making data files (text form: see demo/questions.txt)";

  CLI::App* demo = app.add_subcommand(
      "demo", "Make door directory DEST from SRC/{questions,uploads,players,config}.txt");
  demo->group(group);
  demo->add_option("SRC", options->source, "Directory of the text sources")->required();
  demo->add_option("DEST", options->target, "Door directory to make")->required();
  demo->callback([&run, options] { run.exitCode = BuildDemo(run, *options); });

  CLI::App* questions = app.add_subcommand("questions", "Make a question file from its text form");
  questions->group(group);
  questions->add_option("IN", options->source, "Text form of the questions")->required();
  questions->add_option("OUT", options->target, "Question file to write")->required();
  questions->callback([&run, options] { run.exitCode = BuildQuestions(run, *options); });

  CLI::App* dump = app.add_subcommand("dump", "Print a question file in its text form");
  dump->group(group);
  dump->add_option("FILE", options->source, "Question file")->required();
  dump->callback([&run, options] { run.exitCode = Dump(run, *options); });

  CLI::App* generate = app.add_subcommand("generate", "Write N made-up questions to OUT");
  generate->group(group);
  generate
      ->add_option("N", options->count, "How many, 0 to " + std::to_string(kHighestQuestionNumber))
      ->required();
  generate->add_option("OUT", options->target, "Question file to write")->required();
  generate->callback([&run, options] { run.exitCode = Generate(run, *options); });
}

}  // namespace qz

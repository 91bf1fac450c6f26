// qzbuild: makes question, player and configuration files from their text form (see
// common/record_text.h), and turns question files back into text.
//
//   qzbuild demo SRC DEST          door directory DEST from SRC/{questions,uploads,
//                                  players,config}.txt
//   qzbuild questions IN.txt OUT.DAT
//   qzbuild dump FILE.DAT          the text form on standard output
//   qzbuild generate N OUT.DAT     N made-up questions
//
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/dos_files.h"
#include "common/number_conversion.h"
#include "common/record_text.h"

namespace qz {
namespace {

// Wrong arguments exit with 2, and a command that was understood but failed exits with 1, so a
// script can tell them apart.
constexpr int kUsageExit = 2;
constexpr int kFailExit = 1;

int Usage() {
  std::fputs(
      "usage: qzbuild demo SRC DEST\n"
      "       qzbuild questions IN.txt OUT.DAT\n"
      "       qzbuild dump FILE.DAT\n"
      "       qzbuild generate N OUT.DAT\n",
      stderr);
  return kUsageExit;
}

// Returns the exit code so that a caller can report and leave in one statement.
int Complain(const std::string& message) {
  std::fprintf(stderr, "qzbuild: %s\n", message.c_str());
  return kFailExit;
}

std::string DosErrorText(const std::string& path, int rc) {
  return path + ": DOS error " + std::to_string(rc);
}

// Splits at the last slash, as the file functions take directory and name apart. The slash stays
// with the directory, so "/A.DAT" gives "/" and "A.DAT"; a bare "A.DAT" gets the directory ".".
void SplitPath(const std::string& path, std::string& dir, std::string& name) {
  size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sets exitCode only on failure, after the error has been printed. Callers return that code and
// print nothing more.
bool ReadText(const std::string& path, std::string& bytes, int& exitCode) {
  std::string dir, name;
  SplitPath(path, dir, name);
  int rc = ReadFileBytes(dir, name, bytes);
  if (rc != kOk) exitCode = Complain(DosErrorText(path, rc));
  return rc == kOk;
}

bool WriteFile(const std::string& path, const std::string& bytes, int& exitCode) {
  std::string dir, name;
  SplitPath(path, dir, name);
  int rc = ReplaceFileBytes(dir, name, bytes);
  if (rc != kOk) exitCode = Complain(DosErrorText(path, rc));
  return rc == kOk;
}

// Turns the text at `in` into file bytes with `convert`; errors name the file and line.
template <typename Convert>
bool Translate(const std::string& in, Convert convert, std::string& out, int& exitCode) {
  // Both ways to fail print their message and set exitCode here, so a caller only has to pass the
  // code on.
  std::string text;
  if (!ReadText(in, text, exitCode)) return false;
  TextError error;
  if (convert(text, out, error)) return true;
  exitCode = Complain(in + ":" + error.Describe());
  return false;
}

// Has the signature that Translate and the demo table expect. The output is assigned only after
// the whole text was accepted, so a refused text leaves it as it was.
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

// Converts the four sources in memory first and writes afterwards, so an error in the last source
// still leaves the files of an existing door untouched.
int BuildDemo(const std::string& src, const std::string& dest) {
  // A directory that is already there is fine, which lets a demo be built again in place. Only the
  // last part of the path is created; its parent must exist.
  if (::mkdir(dest.c_str(), 0755) != 0 && errno != EEXIST)
    return Complain(dest + ": cannot make the directory");
  struct Output {
    const char* source;
    bool (*convert)(const std::string&, std::string&, TextError&);
    const char* target;
  };
  const Output outputs[] = {{"questions.txt", QuestionBytes, "QZDATA.DAT"},
                            {"uploads.txt", QuestionBytes, "UPLOAD.DAT"},
                            {"players.txt", PlayerBytes, "QZUSER.DAT"},
                            {"config.txt", ConfigBytes, "QZRILL.CFG"}};
  // Everything is read and checked before the first file is written.
  std::vector<std::string> contents;
  int exitCode = 0;
  for (const Output& o : outputs) {
    // The empty string is added first so that Translate can fill it in place. This keeps contents
    // in step with outputs, and the writing loop pairs the two by index.
    contents.emplace_back();
    if (!Translate(src + "/" + o.source, o.convert, contents.back(), exitCode)) return exitCode;
  }
  for (size_t i = 0; i < contents.size(); ++i)
    if (!WriteFile(dest + "/" + outputs[i].target, contents[i], exitCode)) return exitCode;
  return 0;
}

int BuildQuestions(const std::string& in, const std::string& out) {
  std::string bytes;
  int exitCode = 0;
  if (!Translate(in, QuestionBytes, bytes, exitCode)) return exitCode;
  return WriteFile(out, bytes, exitCode) ? 0 : exitCode;
}

int Dump(const std::string& path) {
  std::string bytes;
  int exitCode = 0;
  if (!ReadText(path, bytes, exitCode)) return exitCode;
  std::vector<QuestionRecord> records;
  // A file with a broken end still yields its whole records. They are printed before the
  // complaint, and the exit code is then 1 although there was output.
  bool whole = UnpackQuestionFile(bytes, records);
  // The text form escapes control bytes, so it holds no zero byte at which fputs would stop early.
  std::fputs(FormatQuestionText(records).c_str(), stdout);
  if (!whole)
    return Complain(path + ": " + std::to_string(bytes.size() % kQuestionRecordSize) +
                    " bytes after the last whole record");
  return 0;
}

int Generate(const std::string& countText, const std::string& out) {
  NumberResult count = ParseNumber(countText);
  // The error is tested first, since the value means nothing when parsing failed. A count of 0 is
  // accepted; the upper limit is the highest number a question can have.
  if (count.error != 0 || count.value < 0 || count.value > kHighestQuestionNumber)
    return Complain("the count must be a number from 0 to " +
                    std::to_string(kHighestQuestionNumber));
  int exitCode = 0;
  return WriteFile(out, PackQuestionFile(GenerateQuestions(count.value)), exitCode) ? 0 : exitCode;
}

// The argument count is tested before args[0] is read, so a call without arguments falls through
// to the usage text.
int Run(const std::vector<std::string>& args) {
  if (args.size() == 3 && args[0] == "demo") return BuildDemo(args[1], args[2]);
  if (args.size() == 3 && args[0] == "questions") return BuildQuestions(args[1], args[2]);
  if (args.size() == 2 && args[0] == "dump") return Dump(args[1]);
  if (args.size() == 3 && args[0] == "generate") return Generate(args[1], args[2]);
  return Usage();
}

}  // namespace
}  // namespace qz

int main(int argc, char** argv) {
  return qz::Run(std::vector<std::string>(argv + 1, argv + argc));
}

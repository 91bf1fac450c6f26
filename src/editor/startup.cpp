/*
 * Runs one editing session from the command-line arguments to an exit code. RunEditor builds the
 * EditorState that the steps share and passes it to RunEditorSteps, which reads the category
 * names, lets the operator pick a question file, counts its records, then goes through browsing
 * and the save prompt. A missing file ends the run early by a false return, with the exit code
 * already set; a ProgramStop thrown on the way is caught in RunEditor and becomes the outcome
 * instead. Lines that must outlive the cleared screen gather in outcome.afterword.
 */
#include "editor/startup.h"

#include <string>

#include "common/run_stop.h"
#include "editor/commands.h"
#include "editor/editor.h"
#include "editor/recovery.h"
#include "editor/save_journal.h"
#include "editor/save_prompt.h"
#include "editor/screens.h"
#include "editor/startup.h"

namespace qz {

namespace {

constexpr int kExitFileMissing = 2;
// Room for a DOS 8.3 name: eight characters, the dot and three more.
constexpr size_t kFileNameLength = 12;

// Writes `lines` at the cursor, each followed by a new line, and keeps them for the
// terminal after the run.
void WriteClosingLines(EditorState& s, const std::vector<std::string>& lines, RunOutcome& outcome) {
  for (const std::string& line : lines) {
    s.console.Write(line);
    s.console.NewLine();
    outcome.afterword.push_back(line);
  }
}

// A name from the command line may only name a file in the door directory: with a path
// separator in it, it names no such file.
bool IsPlainFileName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool ReadConfiguration(EditorState& s, RunOutcome& outcome) {
  std::string bytes;
  // A name that is not plain takes the same path as a missing file, without the disk being
  // touched.
  int rc = IsPlainFileName(s.configFileName) ? ReadFileBytes(s.dir, s.configFileName, bytes)
                                             : int(kFileNotFound);
  if (rc == kFileNotFound) {
    WriteClosingLines(
        s,
        {s.configFileName + " not found.  Program halted.",
         "Usage:  QZM x where x = number of config file to read", "QZRILL1.CFG, QZRILL2.CFG, Etc."},
        outcome);
    s.console.Delay(2000);
    outcome.exitCode = kExitFileMissing;
    return false;
  }
  Must(rc, "reading the configuration file");
  ReadCategoryNames(bytes, s.categoryNames);
  s.pickerNames = s.categoryNames;
  return true;
}

void ChooseQuestionFile(EditorState& s) {
  Console& con = s.console;
  con.Clear();
  con.WriteAt(25, 10, "Select the Data File To Edit:");
  con.NewLine();
  con.WriteAt(25, 11, "1. Regular Game File");
  con.NewLine();
  con.WriteAt(25, 12, "2. Questions from Users");
  con.NewLine();
  con.WriteAt(32, 13, "Press 1 or 2");
  for (;;) {
    uint8_t key = con.ReadKey();
    if (key == '1' || key == '2') {
      s.dataFileName = key == '1' ? kRegularFile : kUploadFile;
      return;
    }
  }
}

// False only when the file is missing, with the message and exit code already set. After another
// error it still returns true, and openError carries that error on to CountQuestions.
bool OpenQuestionFile(EditorState& s, RunOutcome& outcome, int& openError) {
  openError = s.file.Open(s.dir, s.dataFileName);
  if (openError != kFileNotFound) return true;
  s.console.NewLine();
  WriteClosingLines(s, {s.dataFileName + " not found in current directory.  Program Terminated..."},
                    outcome);
  s.console.Delay(3000);
  outcome.exitCode = kExitFileMissing;
  return false;
}

void RunEditorSteps(EditorState& s, const std::vector<std::string>& args, RunOutcome& outcome) {
  s.console.Prepare();
  // A save that a crash cut short is completed before anything reads the files.
  Must(CompleteInterruptedSave(s.dir), "completing an interrupted save");
  s.configFileName = ConfigFileNameFor(args);
  if (!ReadConfiguration(s, outcome)) return;
  s.cache.Clear();
  ChooseQuestionFile(s);
  int openError = 0;
  if (!OpenQuestionFile(s, outcome, openError)) return;
  CountQuestions(s, openError);
  DrawEditorScreen(s);
  OfferRecovery(s, outcome);
  RunBrowsingLoop(s);
  Must(s.file.Close(), "closing the question file");
  RunSavePrompt(s);
  s.console.SetAttr(7);
  s.console.Clear();
  outcome.exitCode = 0;
}

}  // namespace

void CountQuestions(EditorState& s, int openError) {
  s.console.SetAttr(1);
  // A file that could not be opened for another reason stops here, with the open's error.
  Must(openError, "counting the questions");
  Must(s.file.Count(s.questionTotal), "counting the questions");
  s.categoryCounts.fill(0);
  Must(s.file.VisitCategories([&s](uint16_t category) {
    // The category number is itself the index, so slot 0 stays at zero. A record whose category is
    // 0 or above kCategoryCount still counts in questionTotal but in no category.
    if (category >= 1 && category <= kCategoryCount) ++s.categoryCounts[category];
  }),
       "counting the questions");
  Must(s.file.Seek(0), "rewinding the question file");
}

std::string ConfigFileNameFor(const std::vector<std::string>& args) {
  if (args.empty()) return "QZRILL.CFG";
  // With "3" this gives QZRILL3.CFG, and "12" fills the limit exactly with QZRILL12.CFG. Anything
  // longer loses its end: "123" gives QZRILL123.CF.
  std::string name = "QZRILL" + args[0] + ".CFG";
  if (name.size() > kFileNameLength) name.resize(kFileNameLength);
  return name;
}

RunOutcome RunEditor(Console& console, const std::string& dir,
                     const std::vector<std::string>& args) {
  RunOutcome outcome;
  EditorState state(console, dir);
  try {
    RunEditorSteps(state, args, outcome);
  } catch (const ProgramStop& stop) {
    // Replaces whatever exit code the steps had set; lines already in the afterword stay, and the
    // stop's message follows them.
    outcome.exitCode = stop.exitCode;
    if (!stop.message.empty()) outcome.afterword.push_back(stop.message);
  }
  return outcome;
}

}  // namespace qz

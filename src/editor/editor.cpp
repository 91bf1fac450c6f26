#include "editor/editor.h"

#include <string>

#include "common/run_stop.h"
#include "editor/browse.h"
#include "editor/recovery.h"
#include "editor/save_check.h"
#include "editor/save_journal.h"
#include "editor/save_prompt.h"
#include "editor/screens.h"

namespace qz {

namespace {

constexpr int kExitFileMissing = 2;
constexpr int kExitDoorInUse = 3;

// What a save or a category move leaves behind when it is killed before its journal is
// written: never part of any file, once no journal is pending.
constexpr const char* kLeftoverTemporaries[] = {kQuestionTemp, kPlayerTemp, kBackupTemp,
                                                kUploadPin};
// The operator chose to stop rather than browse work that could not be saved.
constexpr int kExitCannotSave = 2;
constexpr size_t kFileNameLength = 12;

// Writes `lines` at the cursor, each followed by a new line, and keeps them for the
// terminal after the run.
void WriteClosingLines(EditorState& s, const std::vector<std::string>& lines,
                       ProgramOutcome& outcome) {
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

// Said once: the journal is out of the way, and the next start goes on without it.
void ReportSetAsideJournal(EditorState& s, const JournalProblem& journal, ProgramOutcome& outcome) {
  WriteClosingLines(
      s,
      {std::string(kJournalName) + " " + journal.what + "; kept as " + journal.keptAs + ".",
       std::string("The last save may be incomplete: check ") + kRegularFile + ", " +
           kPlayerFileUpper + " and " + kUploadFile + "."},
      outcome);
  s.console.Delay(3000);
}

bool ReadConfiguration(EditorState& s, ProgramOutcome& outcome) {
  std::string bytes;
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
  MustFile(rc, "reading", s.dir, s.configFileName);
  ReadCategoryNames(bytes, s.categoryNames);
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

bool OpenQuestionFile(EditorState& s, ProgramOutcome& outcome, int& openError) {
  openError = s.browser.File().Open(s.dir, s.dataFileName);
  // A file this user may only read can still be browsed, searched and reported on.
  if (openError == kAccessDenied && s.browser.File().Open(s.dir, s.dataFileName, true) == kOk)
    openError = kOk;
  if (openError != kFileNotFound) return true;
  s.console.NewLine();
  WriteClosingLines(s, {s.dataFileName + " not found in current directory.  Program Terminated..."},
                    outcome);
  s.console.Delay(3000);
  outcome.exitCode = kExitFileMissing;
  return false;
}

// One editor per door directory. A door directory the user may not write (no lock file can
// be made there) is taken without the lock: nothing can be written there that it would guard,
// and the check before browsing offers read-only browsing.
bool TakeDoorLock(EditorState& s, ProgramOutcome& outcome) {
  LockHolder holder;
  int error = kOk;
  switch (s.doorLock.TryTake(s.dir, "QZM", holder, error)) {
    case LockResult::kTaken:
      return true;
    case LockResult::kHeld:
      outcome.afterword.push_back(std::string(kRegularFile) + " is being edited by " +
                                  DescribeHolder(holder) + ".");
      outcome.exitCode = kExitDoorInUse;
      return false;
    case LockResult::kError:
      break;
  }
  if (error == kAccessDenied) return true;
  MustFile(error, "locking the door directory with", s.dir, kDoorLockFile);
  return true;
}

// Best effort: a leftover that cannot be removed is overwritten by the next save anyway.
void RemoveLeftoverTemporaries(const EditorState& s) {
  for (const char* name : kLeftoverTemporaries) RemoveFile(s.dir, name);
}

void EndOnBlankScreen(EditorState& s) {
  s.console.SetAttr(kAttrShellScreen);
  s.console.Clear();
}

void RunEditorSteps(EditorState& s, const std::vector<std::string>& args, ProgramOutcome& outcome) {
  if (!TakeDoorLock(s, outcome)) return;
  s.console.Prepare();
  // A save that a crash cut short is completed before anything reads the files.
  JournalProblem journal;
  MustFile(CompleteInterruptedSave(s.dir, journal), "completing the interrupted save of", s.dir,
           kJournalName);
  if (journal.setAside) {
    ReportSetAsideJournal(s, journal, outcome);  // its temporary files may be all that is left
  } else if (s.doorLock.Held()) {
    RemoveLeftoverTemporaries(s);
  }
  s.configFileName = ConfigFileNameFor(args);
  if (!ReadConfiguration(s, outcome)) return;
  s.browser.Cache().Clear();
  ChooseQuestionFile(s);
  int openError = 0;
  if (!OpenQuestionFile(s, outcome, openError)) return;
  CountQuestions(s, openError);
  DrawEditorScreen(s);
  if (std::string obstacle = SaveObstacle(s); !obstacle.empty()) {
    if (!AskToBrowseReadOnly(s, obstacle, outcome.afterword)) {
      EndOnBlankScreen(s);
      outcome.exitCode = kExitCannotSave;
      return;
    }
  }
  // Changes that could not be saved are not taken back: their journal waits for a run that can.
  if (!s.readOnly) OfferRecovery(s, outcome);
  RunBrowsingLoop(s);
  Must(s.browser.File().Close(), "closing the question file");
  // Read-only browsing changed nothing, so there is nothing to save or abort.
  if (!s.readOnly) RunSavePrompt(s);
  EndOnBlankScreen(s);
  outcome.exitCode = 0;
}

}  // namespace

void CountQuestions(EditorState& s, int openError) {
  s.console.SetAttr(kAttrCounting);
  const std::string where = "counting the questions of";
  // A file that could not be opened for another reason stops here, with the open's error.
  MustFile(openError, where, s.dir, s.dataFileName);
  MustFile(s.browser.File().Count(s.questionTotal), where, s.dir, s.dataFileName);
  s.categoryCounts.fill(0);
  int64_t counted = 0;
  MustFile(s.browser.File().VisitCategories([&s, &counted](uint16_t category) {
    CheckStopEvery(s.console, ++counted);
    if (category >= 1 && category <= kCategoryCount) ++s.categoryCounts[category];
  }),
           where, s.dir, s.dataFileName);
  MustFile(s.browser.File().Seek(0), "rewinding", s.dir, s.dataFileName);
}

std::string ConfigFileNameFor(const std::vector<std::string>& args) {
  if (args.empty()) return "QZRILL.CFG";
  std::string name = "QZRILL" + args[0] + ".CFG";
  if (name.size() > kFileNameLength) name.resize(kFileNameLength);
  return name;
}

ProgramOutcome RunEditor(Console& console, const std::string& dir,
                         const std::vector<std::string>& args) {
  EditorState state(console, dir);
  return RunToOutcome([&](ProgramOutcome& outcome) { RunEditorSteps(state, args, outcome); });
}

}  // namespace qz

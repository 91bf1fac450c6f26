// QZM's run from start to end, in order: the door opened for writing, the configuration
// read, the question file chosen, opened and counted, the check that a save could succeed,
// the offer of unsaved changes from a lost run, browsing, and the save prompt.
#include "editor/editor.h"

#include <string>

#include "editor/browsing_loop.h"
#include "editor/recovery.h"
#include "editor/save_check.h"
#include "editor/save_prompt.h"
#include "editor/screens.h"
#include "platform/exit_codes.h"
#include "platform/program_end.h"

namespace qz {

namespace {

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
           kPlayerFile + " and " + kUploadFile + "."},
      outcome);
  s.console.Delay(3000);
}

// A multi-node door has only numbered configuration files: the lines that say which this
// directory has and how to start with the first, whether no node number was given or one
// of a node this door does not have.
std::vector<std::string> NumberedConfigHint(const EditorState& s, const std::string& programName) {
  std::vector<NumberedConfigFile> numbered = FindNumberedConfigFiles(s.dir);
  if (numbered.empty()) return {};
  std::string names;
  for (const NumberedConfigFile& file : numbered) names += (names.empty() ? "" : ", ") + file.name;
  return {"This directory has " + names + ".", "For node " + numbered.front().node + " type:  " +
                                                   programName + " " + numbered.front().node};
}

bool ReadConfiguration(EditorState& s, const std::string& programName, ProgramOutcome& outcome) {
  std::string bytes;
  int rc = IsPlainFileName(s.configFileName) ? ReadFileBytes(s.dir, s.configFileName, bytes)
                                             : int(kFileNotFound);
  if (rc == kFileNotFound) {
    std::vector<std::string> lines = {s.configFileName + " not found.  Program halted.",
                                      "Usage:  QZM x where x = number of config file to read",
                                      "QZRILL1.CFG, QZRILL2.CFG, Etc."};
    for (std::string& line : NumberedConfigHint(s, programName)) lines.push_back(std::move(line));
    WriteClosingLines(s, lines, outcome);
    s.console.Delay(2000);
    outcome.exitCode = kExitFailed;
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
  openError = s.session.Open(s.dir, s.dataFileName);
  if (openError == kOk) s.door.SayEditing(s.dataFileName);
  if (openError != kFileNotFound) return true;
  s.console.NewLine();
  WriteClosingLines(s, {s.dataFileName + " not found in current directory.  Program Terminated..."},
                    outcome);
  s.console.Delay(3000);
  outcome.exitCode = kExitFailed;
  return false;
}

// What the holder of the door's lock is doing, as it said: "UPLOAD.DAT is being edited by
// QZM, process 42.", or only who it is while it has no question file open.
std::string HolderAtWork(const LockHolder& holder) {
  const std::string who = DescribeHolder(holder);
  if (holder.files.empty()) {
    if (holder.program == "QZM")
      return "The door is in use by " + who + ", with no question file open yet.";
    return "The door is in use by " + who + ".";
  }
  const bool several = holder.files.find(" and ") != std::string::npos;
  const char* doing = holder.program == "QZM" ? "edited" : "changed";
  return holder.files + (several ? " are being " : " is being ") + doing + " by " + who + ".";
}

// One editor per door directory, and a door left by a killed writer mended first. A door
// directory the user may not write is browsed without the lock: nothing can be written
// there that it would guard, and the check before browsing offers read-only browsing.
bool OpenDoor(EditorState& s, ProgramOutcome& outcome) {
  DoorOpening opening = s.door.Open(s.dir, {"QZM", {}});
  switch (opening.result) {
    case DoorOpening::kOpen:
      break;
    case DoorOpening::kUnwritable:
      return true;
    case DoorOpening::kHeld:
      outcome.afterword.push_back(HolderAtWork(opening.holder));
      outcome.exitCode = kExitLockHeld;
      return false;
    case DoorOpening::kRecoveryPending:  // never: the editor names no file; it offers them back
    case DoorOpening::kFailed:
      Must(opening.error);
      break;
  }
  if (opening.journal.completed) outcome.afterword.push_back(CompletedSaveNote(opening.journal));
  if (opening.foreignPin) outcome.afterword.push_back(ForeignPinNote(s.dir));
  // Its temporary files may be all that is left of that save.
  if (opening.journal.setAside) ReportSetAsideJournal(s, opening.journal, outcome);
  return true;
}

void EndOnBlankScreen(EditorState& s) {
  s.console.SetAttr(kAttrShellScreen);
  s.console.Clear();
}

void RunEditorSteps(EditorState& s, const std::vector<std::string>& args,
                    const std::string& programName, ProgramOutcome& outcome) {
  s.console.Prepare();
  if (!OpenDoor(s, outcome)) return;
  s.configFileName = ConfigFileNameFor(args);
  if (!ReadConfiguration(s, programName, outcome)) return;
  s.browser.Cache().Clear();
  ChooseQuestionFile(s);
  int openError = 0;
  if (!OpenQuestionFile(s, outcome, openError)) return;
  CountQuestions(s, openError);
  DrawEditorScreen(s);
  if (std::string obstacle = SaveObstacle(s); !obstacle.empty()) {
    if (!AskToBrowseReadOnly(s, obstacle, outcome.afterword)) {
      EndOnBlankScreen(s);
      outcome.exitCode = kExitReadOnlyDeclined;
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
  outcome.exitCode = kExitOk;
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
    if (IsValidCategory(category)) ++s.categoryCounts[category];
  }),
           where, s.dir, s.dataFileName);
  MustFile(s.browser.File().Seek(0), "rewinding", s.dir, s.dataFileName);
}

ProgramOutcome RunEditor(Console& console, const std::string& dir,
                         const std::vector<std::string>& args, const std::string& programName) {
  EditorState state(console, dir);
  return RunToOutcome([&](ProgramOutcome& outcome) {
    try {
      RunEditorSteps(state, args, programName, outcome);
    } catch (FileStop& stop) {
      // A question file cut short is damaged, not unreadable: the command-line checker
      // says where, and what else is wrong with it.
      if (stop.dosError == kShortRead &&
          (EqualsIgnoreCase(stop.file, kRegularFile) || EqualsIgnoreCase(stop.file, kUploadFile)))
        stop.message += "\n" + stop.file + " is damaged: qztool check shows where.";
      throw;
    }
  });
}

}  // namespace qz

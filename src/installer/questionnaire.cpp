// The setup questionnaire: twelve questions in a scrolling dialogue, with the number and
// directory checks, the summary of the files about to be written, and record or discard.
#include "installer/questionnaire.h"

#include <sys/stat.h>

#include <string>

#include "installer/file_generation.h"
#include "installer/installer_colors.h"
#include "platform/dos_files.h"
#include "platform/number_conversion.h"

namespace qz {

namespace {

// Line input capacities; a stored directory must fit its answer's capacity as well.
constexpr size_t kNodePathCapacity = 80;
constexpr size_t kDirectoryCapacity = 56;
constexpr size_t kBatchNameCapacity = 14;
constexpr size_t kBatchNameMost = 8;  // a DOS name without its extension

// `indent` spaces and `text` at the cursor.
void Say(Console& con, int indent, std::string_view text) {
  con.WriteSpaces(indent);
  con.Write(text);
}

// `indent` spaces and `text`, then a new line.
void SayLine(Console& con, int indent, std::string_view text) {
  Say(con, indent, text);
  con.NewLine();
}

bool InRange(const std::string& text, int low, int high) {
  NumberResult number = ParseNumber(text);
  return number.error == 0 && number.value >= low && number.value <= high;
}

// Reads answers of at most `capacity` characters until one's value lies in [low, high];
// each rejected answer is followed by the message, indented by `retryIndent`.
std::string AskNumber(Console& con, int capacity, int low, int high, int retryIndent) {
  std::string answer = con.ReadLine(capacity);
  while (!InRange(answer, low, high)) {
    Say(con, retryIndent, "Invalid number. Try again : ");
    answer = con.ReadLine(capacity);
  }
  return answer;
}

void Introduction(Console& con) {
  con.NewLine();
  SayLine(con, 14, "Enter the following information necessary to create");
  SayLine(con, 17, "The door configuration and BBS batch files:");
  con.NewLine();
  con.Delay(1000);
}

// A question whose answer is a number from 1 to `most`, as typed.
std::string AskCount(Console& con, std::string_view question, int most, int retryIndent) {
  SayLine(con, 8, question);
  Say(con, 12, "Valid range is 1 - " + std::to_string(most) + " : ");
  return AskNumber(con, 8, 1, most, retryIndent);
}

void AskGamesPerDay(InstallerState& s) {
  s.answers.gamesPerDay =
      AskCount(s.console, "1.  Enter the number of games per day you want to allow.", 100, 17);
}

void AskMinutesAllowed(InstallerState& s) {
  s.console.NewLine();
  s.answers.minutesAllowed =
      AskCount(s.console, "2.  Enter the number of minutes users are allowed in game.", 500, 16);
}

void AskNodeCount(InstallerState& s) {
  Console& con = s.console;
  std::string answer;
  do {
    con.NewLine();
    Say(con, 8, "3.  How many Nodes are you running? (1-4) : ");
    answer = con.ReadLine(2);
  } while (!InRange(answer, 1, kMaxNodes));
  s.answers.nodeCount = ParseNumber(answer).value;
}

// One row that says why an answer was refused, and the pause before the question again.
void ReportRefusal(Console& con, const std::string& text) {
  con.Write(text);
  con.NewLine();
  con.Delay(1500);
}

// The row for a directory answer that was refused; a missing directory is named as `shown`.
void ReportFailedDirectory(Console& con, const DirectoryTest& test, const std::string& shown,
                           size_t capacity) {
  if (test.tooLong) {
    ReportRefusal(con, "That directory's full path is longer than " + std::to_string(capacity) +
                           " characters. Please Try again.");
  } else if (!test.badName.empty()) {
    ReportRefusal(con, test.badName + " is no DOS 8.3 name (or a device, or %). Please Try again.");
  } else if (test.outsideDrives) {
    ReportRefusal(con, "The directory " + shown + " leads outside drive " +
                           test.testedPath.substr(0, 2) + ". Please Try again.");
  } else {
    if (test.hostPath) SayLine(con, 0, "DOS paths such as C:\\BBS\\NODE1 are expected here.");
    ReportRefusal(con, "The directory " + shown + " does not exist. Please Try again.");
  }
}

void AskNodePaths(InstallerState& s) {
  if (s.answers.nodeCount <= 1) return;
  Console& con = s.console;
  for (int node = 1; node <= s.answers.nodeCount; ++node) {
    for (;;) {
      con.NewLine();
      Say(con, 8, "4a.  Enter The Drive:\\path to Node ");
      con.WriteInt(node);
      con.NewLine();
      SayLine(con, 12, "DO NOT USE A TRAILING BACKSLASH!");
      Say(con, 12, "Example: D:\\BBS\\NODE");
      con.WriteInt(node);
      con.Write(" : ");
      std::string typed = con.ReadLine(kNodePathCapacity + 1);
      DirectoryTest test = TestDirectory(s.drives, typed, kNodePathCapacity);
      if (test.exists) {
        s.answers.nodePaths[node] = test.testedPath;
        break;
      }
      // This question names the path as typed, trailing backslash and all.
      ReportFailedDirectory(con, test, typed, kNodePathCapacity);
    }
  }
}

void AskDropFile(InstallerState& s) {
  Console& con = s.console;
  uint8_t key = 0;
  for (bool first = true; key < '1' || key > '3'; first = false) {
    // A rejected key leaves the cursor on the key prompt's row: end it, so that a blank row
    // comes before the block again.
    if (!first) con.NewLine();
    con.NewLine();
    SayLine(con, 8, "5.  Which DropFile are you using?");
    SayLine(con, 16, "1. DORINFO1.DEF");
    SayLine(con, 16, "2. DORINFOx.DEF (DORINFO1.DEF, DORINFO2.DEF, ETC)");
    SayLine(con, 16, "3. DOOR.SYS");
    Say(con, 16, "Press 1, 2 or 3");
    key = con.ReadKey();
  }
  // The keys follow the order of the types.
  s.answers.dropFile = DropFileType(key - '1');
  con.SetAttr(kAttrRepeated);
  con.WriteSpaces(7);
  con.WriteChar(key);
  con.NewLine();
  con.SetAttr(kAttrQuestion);
  con.NewLine();
}

// Asks for a directory with `prompt` (its rows, the last one without a new line) until
// TestDirectory accepts it; returns the tested path.
std::string AskDirectory(InstallerState& s, void (*prompt)(Console&)) {
  Console& con = s.console;
  for (;;) {
    con.NewLine();
    prompt(con);
    DirectoryTest test =
        TestDirectory(s.drives, con.ReadLine(kDirectoryCapacity + 1), kDirectoryCapacity);
    if (test.exists) return test.testedPath;
    ReportFailedDirectory(con, test, test.testedPath, kDirectoryCapacity);
  }
}

void DoorDirPrompt(Console& con) {
  SayLine(con, 8, "6.  Enter the Drive:\\path that your Quizzarillovanta DOOR");
  SayLine(con, 12, "files are in.  DO NOT USE A TRAILING BACKSLASH! (\\)");
  Say(con, 12, "example: C:\\BBS\\TRIVIA : ");
}

void BbsDirPrompt(Console& con) {
  SayLine(con, 8, "7.  Enter the Drive:\\path to the main BBS Directory:");
  SayLine(con, 12, "DO NOT USE A TRAILING BACKSLASH! (\\)");
  Say(con, 12, "Example: C:\\BBS  : ");
}

void AskBatchName(InstallerState& s) {
  Console& con = s.console;
  for (;;) {
    con.NewLine();
    SayLine(con, 8, "8.  What is the name of the BATCH file that you will use");
    SayLine(con, 12, "to run the Door from the BBS?");
    SayLine(con, 12, "DO NOT INCLUDE THE EXTENSION OR NODE NUMBER!");
    Say(con, 14, "Example:  TRIVIA : ");
    std::string name = con.ReadLine(kBatchNameCapacity);
    std::string problem = BatchNameProblem(s.drives, s.answers, name);
    if (problem.empty()) {
      s.answers.batchName = name;
      return;
    }
    ReportRefusal(con, problem);
  }
}

void ShowSummary(InstallerState& s) {
  Console& con = s.console;
  const SetupAnswers& a = s.answers;
  con.SetAttr(kAttrQuestion);
  if (a.nodeCount > 1) {
    con.NewLine();
    SayLine(con, 12, "Config files will be:");
  } else {
    SayLine(con, 12, "Config file will be:");
  }
  con.SetAttr(kAttrRepeated);
  for (int node = 1; node <= a.nodeCount; ++node) SayLine(con, 12, DoorConfigPath(a, node));
  con.SetAttr(kAttrQuestion);
  con.NewLine();
  SayLine(con, 12, "Batch file will be:");
  con.SetAttr(kAttrRepeated);
  SayLine(con, 12, DoorBatchPath(a));
  con.NewLine();
  con.Delay(500);
}

void AskNamesAndLists(InstallerState& s) {
  Console& con = s.console;
  SetupAnswers& a = s.answers;
  con.NewLine();
  SayLine(con, 8, "9. What is the name of your BBS?");
  Say(con, 11, "Example:  Tallowby BBS  : ");
  a.bbsName = con.ReadLine(72);

  con.NewLine();
  Say(con, 8, "10. What is the name of the BBS Sysop? ");
  a.sysopName = con.ReadLine(72);

  con.NewLine();
  SayLine(con, 6, "11. Enter the Drive:\\Path\\Filename of ANSI Top Scores List:");
  SayLine(con, 6, "Example: C:\\BBS\\BULLET\\SCORES.ANS");
  con.WriteSpaces(5);
  a.ansiScoresPath = con.ReadLine(80);

  con.NewLine();
  SayLine(con, 6, "12. Enter the Drive:\\Path\\Filename of ASCII Top Scores List:");
  SayLine(con, 6, "Example: C:\\BBS\\BULLET\\SCORES.ASC");
  con.WriteSpaces(5);
  a.asciiScoresPath = con.ReadLine(80);
}

// True when `dosPath` is a directory of the host that lies outside every mapped drive.
bool LeadsOutsideDrives(const DriveMap& drives, const std::string& dosPath) {
  std::string hostPath;
  struct stat st {};
  return MapDosPath(drives, dosPath, hostPath) == kOk && ::stat(hostPath.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode) && !InsideMappedDrives(drives, hostPath);
}

SetupChoice AskRecordOrDiscard(Console& con) {
  con.NewLine();
  con.NewLine();
  Say(con, 6, "End of info. questions.  Press <R> to Record or <D> to discard.");
  // Keys are read as single bytes, so an extended key's scan code counts like a letter.
  uint8_t key = 0;
  do {
    key = UpCase(con.ReadKey());
  } while (key != 'R' && key != 'D');
  con.Clear();
  return key == 'R' ? SetupChoice::kRecord : SetupChoice::kDiscard;
}

}  // namespace

DirectoryTest TestDirectory(const DriveMap& drives, const std::string& typed, size_t capacity) {
  DirectoryTest test;
  if (typed.size() > capacity) {
    test.tooLong = true;
    test.testedPath = typed;
    return test;
  }
  // An empty answer is no directory: taken as the current one, it put the files wherever
  // the installer happened to run.
  std::string absolute;
  bool formed = !typed.empty() && AbsoluteDosPath(drives, typed, absolute);
  if (!typed.empty() && !absolute.empty()) test.badName = FirstBadDosName(absolute);
  if (formed && test.badName.empty()) {
    test.testedPath = absolute;
    test.exists = DosDirectoryExists(drives, test.testedPath);
    test.tooLong = test.exists && test.testedPath.size() > capacity;
    test.exists = test.exists && !test.tooLong;
    if (test.exists) return test;
    test.outsideDrives = LeadsOutsideDrives(drives, test.testedPath);
  } else {
    test.testedPath = typed;
    if (!typed.empty() && typed.back() == '\\') test.testedPath.pop_back();
  }
  struct stat st {};
  test.hostPath =
      !typed.empty() && typed[0] == '/' && ::stat(typed.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return test;
}

std::string BatchNameProblem(const DriveMap& drives, const SetupAnswers& answers,
                             const std::string& name) {
  bool plain = !name.empty() && name.size() <= kBatchNameMost &&
               name.find('.') == std::string::npos && IsDosFileName(name);
  if (!plain && !IsDosDeviceName(name))
    return "A batch file name is 1 to 8 characters, with no dot, space or \\/:*?\"<>|+,;=[]%";
  if (IsDosDeviceName(name)) return name + " is the name of a DOS device. Please Try again.";
  // The batch file's backup must not replace a backup the door directory keeps already:
  // a configuration file's, or the uploads' that the editor keeps after a merge.
  if (!SameDosDirectory(drives, answers.bbsDir, answers.doorDir)) return "";
  bool clash = EqualsIgnoreCase(name, "UPLOAD");
  for (int node = 1; node <= answers.nodeCount; ++node) {
    std::string config = DoorConfigFileName(node, answers.nodeCount);
    clash = clash || EqualsIgnoreCase(name, config.substr(0, config.find('.')));
  }
  if (!clash) return "";
  return "The backup " + BackupName(name + ".BAT") +
         " would replace the door's own. Please Try again.";
}

SetupChoice RunQuestionnaire(InstallerState& s) {
  s.answers = SetupAnswers{};
  s.answers.categories = DefaultCategoryNames();
  s.console.SetAttr(kAttrQuestion);

  Introduction(s.console);
  AskGamesPerDay(s);
  AskMinutesAllowed(s);
  AskNodeCount(s);
  AskNodePaths(s);
  AskDropFile(s);
  s.answers.doorDir = AskDirectory(s, DoorDirPrompt);
  s.answers.bbsDir = AskDirectory(s, BbsDirPrompt);
  AskBatchName(s);
  ShowSummary(s);
  AskNamesAndLists(s);
  SetupChoice choice = AskRecordOrDiscard(s.console);
  if (choice == SetupChoice::kRecord) WriteInstallation(s);
  return choice;
}

}  // namespace qz

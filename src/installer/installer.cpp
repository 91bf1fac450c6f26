// The installer's main routine, its command line and the welcome screen.
#include "installer/installer.h"

#include "installer/installation_notes.h"
#include "installer/installer_colors.h"
#include "installer/installer_state.h"
#include "installer/questionnaire.h"
#include "platform/exit_codes.h"

namespace qz {

namespace {

// The rows DrawWelcome fills: 4 blank, 5 of the note, 4 blank, 2 for the keys and 3 blank make 18.
// WelcomeAfterword reads back this many, so a row added there must be counted here.
constexpr int kWelcomeRows = 18;

void NewLines(Console& con, int count) {
  for (int i = 0; i < count; ++i) con.NewLine();
}

// One row: `indent` spaces on the screen's colour, then texts with their attributes; a new line.
void BandRow(Console& con, int indent,
             std::initializer_list<std::pair<uint8_t, std::string_view>> pieces) {
  // Set again for every row, since the row before leaves the attribute of its last piece behind
  // and the indent would be drawn in it.
  con.SetAttr(kAttrInstallScreen);
  con.WriteSpaces(indent);
  for (const auto& [attr, text] : pieces) {
    con.SetAttr(attr);
    con.Write(text);
  }
  con.NewLine();
}

void DrawWelcome(Console& con) {
  con.SetAttr(kAttrInstallScreen);
  NewLines(con, 4);
  // The blanks inside the texts pad every row of the note to 67 characters, here 31 + 23 + 13, so
  // that the coloured band has straight edges. A changed text needs its padding adjusted.
  BandRow(con, 6,
          {{kAttrNote, "      Installation program for "},
           {kAttrNoteTitle, " Quizzarillovanta Door "},
           {kAttrNote, " v1.50       "}});
  BandRow(con, 6,
          {{kAttrNote, " Note: before running this program, you must create a subdirectory "}});
  BandRow(con, 6,
          {{kAttrNote, "    for the Door Game files and place all of the files extracted   "}});
  BandRow(con, 6,
          {{kAttrNote, " From QZRLL??.ZIP in that subdirectory. If you have not done this  "}});
  BandRow(con, 6,
          {{kAttrNote, "                 Please exit INSTALL now and do so.                "}});
  NewLines(con, 4);
  BandRow(con, 15,
          {{kAttrNote, "      press "},
           {kAttrNoteKey, "ENTER "},
           {kAttrNote, "to continue with INSTALL      "}});
  BandRow(con, 15,
          {{kAttrNote, "      press "},
           {kAttrNoteKey, "ESC "},
           {kAttrNote, " to exit now.                   "}});
  NewLines(con, 3);
}

// The welcome text as plain lines, for the terminal after a run that ended on it.
std::vector<std::string> WelcomeAfterword(const ScreenModel& screen) {
  std::vector<std::string> lines;
  for (int row = 1; row <= kWelcomeRows; ++row) {
    std::string text = screen.RowBytes(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased. The trimming below relies on such rows being empty.
    text.erase(text.find_last_not_of(' ') + 1);
    lines.push_back(text);
  }
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

enum class WelcomeChoice { kContinue, kExit };

// Draws the welcome screen below the cursor and waits for ENTER or ESC.
WelcomeChoice ShowWelcome(Console& con) {
  DrawWelcome(con);
  for (;;) {
    // Any other key is dropped and the screen is not drawn again.
    uint8_t key = con.ReadKey();
    if (key == kKeyEnter) return WelcomeChoice::kContinue;
    if (key == kKeyEsc) return WelcomeChoice::kExit;
  }
}

void RunMainRoutine(InstallerState& s, ProgramOutcome& outcome) {
  Console& con = s.console;
  con.Prepare();
  con.SetAttr(kAttrInstallScreen);
  con.Clear();
  // A discarded questionnaire starts over at the welcome screen.
  bool recorded = false;
  // ESC ends the loop with `recorded` still false, and the questionnaire is not entered. Any
  // choice but kRecord leads back to ShowWelcome.
  while (!recorded && ShowWelcome(con) == WelcomeChoice::kContinue)
    recorded = RunQuestionnaire(s) == SetupChoice::kRecord;
  if (recorded) {
    // Cleared in white, then low video: the shell's own grey for whatever comes next.
    con.SetAttr(kAttrLeftBehind);
    con.Clear();
    con.LowVideo();
  } else {
    // The text is read back from the screen, so this branch must not clear it first.
    outcome.afterword = WelcomeAfterword(con.Screen());
  }
  // Leaving with ESC counts as success too. A run stopped by an exception does not get here.
  outcome.exitCode = kExitOk;
}

}  // namespace

ProgramOutcome RunInstaller(Console& console, const InstallerOptions& options) {
  // Declared outside the callback, so that its drives and the list of files written can still be
  // read when the main routine has stopped early.
  InstallerState state(console, options.drives);
  ProgramOutcome outcome =
      RunToOutcome([&](ProgramOutcome& result) { RunMainRoutine(state, result); });
  // Also after a failure: the files finished before it stay on disk.
  outcome.hostNotes = InstallationNotes(state.drives, state.hostFilesWritten);
  return outcome;
}

// Ends without a line break; InstallerHelp adds its own after it.
std::string InstallerUsage(const std::string& program) {
  return "Usage: " + program + " [--drive X=DIR]... [--cp437 | --utf8] | " + program +
         " --help | " + program + " --version";
}

// The text on --drive repeats rules that the code keeps elsewhere: ParseInstallerArgs drops the
// default mapping, DefaultDriveMap sets C: to "/". A change there must be made here as well.
std::string InstallerHelp(const std::string& program) {
  return InstallerUsage(program) +
         "\n"
         "\n"
         "Sets up the door game: asks the setup questions, then writes one door\n"
         "configuration file per node into the door directory and the batch file that\n"
         "starts the game into the BBS directory.\n"
         "\n"
         "The directories are typed as DOS paths (C:\\BBS\\TRIVIA), as the BBS sees them.\n"
         "\n"
         "  --drive X=DIR  Drive X: is the host directory DIR, as a DOS emulator mounts it.\n"
         "                 Repeat the option for more drives. A drive without a mapping\n"
         "                 does not exist. Without any --drive option, C: is the root\n"
         "                 directory \"/\", so host paths can be typed as well (C:/srv/bbs\n"
         "                 or /srv/bbs). Names are matched without regard to case, and\n"
         "                 \"..\" never leads above the directory a drive is mapped to.\n" +
         TerminalOptionsHelp() +
         "\n"
         "After the files are written, the host path of each is listed, with the lines that\n"
         "mount its drive in a DOS emulator.\n";
}

// `options` is written only once the whole command line has been accepted; with a verdict other
// than kRun it stays as the caller passed it.
ArgsVerdict ParseInstallerArgs(const std::vector<std::string>& args, InstallerOptions& options,
                               std::string& error) {
  CommandLine line;
  ArgsVerdict verdict = ParseCommandLine(args, {.drives = true}, line, error);
  if (verdict != ArgsVerdict::kRun) return verdict;
  if (!line.drives.empty()) {
    // A copy takes the mappings, so that a bad one after some good ones leaves `options`
    // untouched. It also carries over the current directory, which relative DOS paths need.
    DriveMap drives = options.drives;
    // The first --drive replaces the default mapping as a whole: with only "D=/srv/bbs" there is
    // no C:. Without this step "C=/srv/bbs" would be refused, because C: would be mapped already.
    drives.roots = {};
    for (const std::string& mapping : line.drives)
      if (!AddDriveMapping(drives, mapping, error)) return ArgsVerdict::kError;
    options.drives = drives;
  }
  options.terminal = line.terminal;
  return ArgsVerdict::kRun;
}

}  // namespace qz

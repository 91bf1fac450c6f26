// The installer's main routine, its command line and the welcome screen.
#include "installer/installer.h"

#include "installer/installer_colors.h"
#include "installer/installer_state.h"
#include "installer/questionnaire.h"

namespace qz {

namespace {

constexpr int kWelcomeRows = 18;

void NewLines(Console& con, int count) {
  for (int i = 0; i < count; ++i) con.NewLine();
}

// One row: `indent` spaces on the screen's colour, then texts with their attributes; a new line.
void BandRow(Console& con, int indent,
             std::initializer_list<std::pair<uint8_t, std::string_view>> pieces) {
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
  while (!recorded && ShowWelcome(con) == WelcomeChoice::kContinue)
    recorded = RunQuestionnaire(s) == SetupChoice::kRecord;
  if (recorded) {
    // Cleared in white, then low video: the shell's own grey for whatever comes next.
    con.SetAttr(kAttrLeftBehind);
    con.Clear();
    con.LowVideo();
  } else {
    outcome.afterword = WelcomeAfterword(con.Screen());
  }
  outcome.exitCode = 0;
}

}  // namespace

ProgramOutcome RunInstaller(Console& console, const InstallerOptions& options) {
  InstallerState state(console, options.drives);
  return RunToOutcome([&](ProgramOutcome& outcome) { RunMainRoutine(state, outcome); });
}

std::string InstallerUsage() {
  return "Usage: install [--drive X=DIR]... | install --help";
}

std::string InstallerHelp() {
  return InstallerUsage() +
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
         "                 \"..\" never leads above the directory a drive is mapped to.\n"
         "  --help         Show this text and end.\n";
}

ArgsVerdict ParseInstallerArgs(const std::vector<std::string>& args, InstallerOptions& options,
                               std::string& error) {
  DriveMap drives = options.drives;
  drives.roots = {};
  bool anyDrive = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") return ArgsVerdict::kHelp;
    std::string mapping;
    if (arg == "--drive") {
      if (i + 1 == args.size()) {
        error = "--drive needs a mapping X=DIR";
        return ArgsVerdict::kError;
      }
      mapping = args[++i];
    } else if (arg.rfind("--drive=", 0) == 0) {
      mapping = arg.substr(8);
    } else {
      error = "unknown argument \"" + arg + "\"";
      return ArgsVerdict::kError;
    }
    if (!AddDriveMapping(drives, mapping, error)) return ArgsVerdict::kError;
    anyDrive = true;
  }
  if (anyDrive) options.drives = drives;
  return ArgsVerdict::kRun;
}

}  // namespace qz

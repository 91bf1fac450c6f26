// The installer's main routine, its command line and the welcome screen.
#include "installer/installer.h"

#include "installer/installation_notes.h"
#include "installer/installer_state.h"

namespace qz {

namespace {

constexpr uint8_t kAttrBackdrop = 31;  // white on blue
constexpr uint8_t kAttrBand = 57;      // light blue on cyan
constexpr uint8_t kAttrTitle = 60;     // light red on cyan
constexpr uint8_t kAttrKeyName = 63;   // white on cyan
constexpr int kWelcomeRows = 18;

void NewLines(Console& con, int count) {
  for (int i = 0; i < count; ++i) con.NewLine();
}

// One row: `indent` spaces on the backdrop, then texts with their attributes; a new line.
void BandRow(Console& con, int indent,
             std::initializer_list<std::pair<uint8_t, std::string_view>> pieces) {
  con.SetAttr(kAttrBackdrop);
  con.WriteSpaces(indent);
  for (const auto& [attr, text] : pieces) {
    con.SetAttr(attr);
    con.Write(text);
  }
  con.NewLine();
}

void DrawWelcome(Console& con) {
  con.SetAttr(kAttrBackdrop);
  NewLines(con, 4);
  BandRow(con, 6,
          {{kAttrBand, "      Installation program for "},
           {kAttrTitle, " Quizzarillovanta Door "},
           {kAttrBand, " v1.50       "}});
  BandRow(con, 6,
          {{kAttrBand, " Note: before running this program, you must create a subdirectory "}});
  BandRow(con, 6,
          {{kAttrBand, "    for the Door Game files and place all of the files extracted   "}});
  BandRow(con, 6,
          {{kAttrBand, " From QZRLL??.ZIP in that subdirectory. If you have not done this  "}});
  BandRow(con, 6,
          {{kAttrBand, "                 Please exit INSTALL now and do so.                "}});
  NewLines(con, 4);
  BandRow(con, 15,
          {{kAttrBand, "      press "},
           {kAttrKeyName, "ENTER "},
           {kAttrBand, "to continue with INSTALL      "}});
  BandRow(con, 15,
          {{kAttrBand, "      press "},
           {kAttrKeyName, "ESC "},
           {kAttrBand, " to exit now.                   "}});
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

void RunMainRoutine(InstallerState& s, InstallerOutcome& outcome) {
  Console& con = s.console;
  con.Prepare();
  con.SetAttr(kAttrBackdrop);
  con.Clear();
  s.lastKey = kNothingDecided;
  ShowWelcome(s);
  while (s.lastKey == kKeyEnter) {
    RunQuestionnaire(s);
    if (s.lastKey == kDiscardKey) ShowWelcome(s);
  }
  if (s.lastKey == kKeyEsc) {
    outcome.afterword = WelcomeAfterword(con.Screen());
  } else {
    con.TextBackground(0);
    con.TextColor(15);
    con.Clear();
    con.LowVideo();
  }
  outcome.exitCode = 0;
}

}  // namespace

void ShowWelcome(InstallerState& s) {
  DrawWelcome(s.console);
  while (s.lastKey != kKeyEnter && s.lastKey != kKeyEsc) s.lastKey = UpCase(s.console.ReadKey());
}

InstallerOutcome RunInstaller(Console& console, const InstallerOptions& options) {
  InstallerOutcome outcome;
  InstallerState state(console, options.drives);
  try {
    RunMainRoutine(state, outcome);
  } catch (const ProgramStop& stop) {
    outcome.exitCode = stop.exitCode;
    if (!stop.message.empty()) outcome.afterword.push_back(stop.message);
  }
  // Also after a failure: the files finished before it stay on disk.
  outcome.hostNotes = InstallationNotes(state.drives, state.hostFilesWritten);
  return outcome;
}

std::string InstallerUsage(const std::string& program) {
  return "Usage: " + program + " [--drive X=DIR]... [--cp437 | --utf8] | " + program +
         " --help | " + program + " --version";
}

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

ArgsVerdict ParseInstallerArgs(const std::vector<std::string>& args, InstallerOptions& options,
                               std::string& error) {
  CommandLine line;
  ArgsVerdict verdict = ParseCommandLine(args, {.drives = true}, line, error);
  if (verdict != ArgsVerdict::kRun) return verdict;
  if (!line.drives.empty()) {
    DriveMap drives = options.drives;
    drives.roots = {};
    for (const std::string& mapping : line.drives)
      if (!AddDriveMapping(drives, mapping, error)) return ArgsVerdict::kError;
    options.drives = drives;
  }
  options.terminal = line.terminal;
  return ArgsVerdict::kRun;
}

}  // namespace qz

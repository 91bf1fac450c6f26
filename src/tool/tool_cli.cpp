// The command line of qztool: global options, one subcommand, help and usage errors.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "term/command_line.h"
#include "tool/terminal_text.h"
#include "tool/tool.h"

namespace qz {

namespace {

// A -C that names no directory: said as such, not as a door file missing in it.
struct NoDoorDirectory {
  std::string dir;
  std::string why;
};

void AddGlobalOptions(CLI::App& app, ToolRun& run) {
  app.add_option_function<std::string>(
         "-C",
         [&run](const std::string& dir) {
           std::error_code error;
           if (!std::filesystem::exists(dir, error))
             throw NoDoorDirectory{dir, "directory not found"};
           if (!std::filesystem::is_directory(dir, error))
             throw NoDoorDirectory{dir, "not a directory"};
           run.dir = dir;
         },
         "Work in door directory DIR instead of the current one")
      ->option_text("DIR");
  app.add_option_function<std::string>(
         "-c",
         [&run](const std::string& number) {
           run.configNumber = number;
           run.configNumberGiven = true;
         },
         "Take the category names from QZRILL<N>.CFG, as QZM N does")
      ->option_text("N");
}

}  // namespace

std::string WrapHelp(const std::string& text, size_t width) {
  std::string wrapped;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Continuation lines start where the line's description starts: after the first gap of
    // two spaces behind the option or subcommand names, or else at the line's own indent.
    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) indent = 0;
    if (size_t gap = line.find("  ", indent); gap != std::string::npos) {
      size_t description = line.find_first_not_of(' ', gap);
      if (description != std::string::npos && description < width / 2) indent = description;
    }
    while (line.size() > width) {
      size_t cut = line.rfind(' ', width);
      // A word longer than the line stays whole, on a line of its own.
      if (cut == std::string::npos || cut <= indent) cut = line.find(' ', width);
      if (cut == std::string::npos) break;
      wrapped += line.substr(0, line.find_last_not_of(' ', cut) + 1) + "\n";
      line = std::string(indent, ' ') + line.substr(cut + 1);
    }
    wrapped += line + "\n";
  }
  return wrapped;
}

int RunTool(const std::vector<std::string>& args, ToolRun& run) {
  CLI::App app{
      "qztool: the door's question, player and configuration files from the command line."
      "\nSubcommands that write take the door's lock and refuse, with exit code 3, while "
      "QZM or another writer works in the directory.",
      "qztool"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Print help for every subcommand");
  app.set_version_flag(
      "--version", [] { return VersionText("qztool"); }, "Print the version and exit");
  AddGlobalOptions(app, run);
  AddReportCommand(app, run);
  AddCheckCommand(app, run);
  AddExportCommand(app, run);
  AddImportCommand(app, run);
  AddUndoImportCommand(app, run);
  AddDupesCommand(app, run);
  AddSaveCommands(app, run);
  AddBuildCommands(app, run);
  AddDoorSessionCommand(app, run);

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::fputs(WrapHelp(app.help(), kHelpWidth).c_str(), run.out);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(WrapHelp(app.help("", CLI::AppFormatMode::All), kHelpWidth).c_str(), run.out);
    return kExitOk;
  } catch (const NoDoorDirectory& missing) {
    return Complain(run, missing.dir, missing.why);
  } catch (const CLI::CallForVersion&) {
    std::fputs(VersionText("qztool").c_str(), run.out);
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    // A subcommand's own --help arrives here too, naming that subcommand.
    if (error.get_exit_code() == 0) {
      std::ostringstream out, err;
      app.exit(error, out, err);
      std::fputs(WrapHelp(out.str(), kHelpWidth).c_str(), run.out);
      return kExitOk;
    }
    std::string what = error.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    std::fprintf(run.err, "qztool: %s (see qztool --help)\n", EscapeForTerminal(what).c_str());
    return kExitFailed;
  }
  return run.exitCode;
}

}  // namespace qz

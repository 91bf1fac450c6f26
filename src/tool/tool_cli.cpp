// The command line of qztool: global options, one subcommand, help and usage errors.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

#include "tool/tool.h"

namespace qz {

namespace {

void AddGlobalOptions(CLI::App& app, ToolRun& run) {
  app.add_option("-C", run.dir, "Work in door directory DIR instead of the current one")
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

int RunTool(const std::vector<std::string>& args, ToolRun& run) {
  CLI::App app{
      "qztool: the door's question, player and configuration files from the command line."
      "\nSubcommands that write take the door's lock and refuse, with exit code 3, while "
      "QZM or another writer works in the directory.",
      "qztool"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Print help for every subcommand");
  AddGlobalOptions(app, run);
  AddReportCommand(app, run);
  AddCheckCommand(app, run);
  AddExportCommand(app, run);
  AddImportCommand(app, run);
  AddDupesCommand(app, run);
  AddSaveCommands(app, run);
  AddBuildCommands(app, run);

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), run.out);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), run.out);
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    // A subcommand's own --help arrives here too, naming that subcommand.
    if (error.get_exit_code() == 0) {
      std::ostringstream out, err;
      app.exit(error, out, err);
      std::fputs(out.str().c_str(), run.out);
      return kExitOk;
    }
    std::string what = error.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    std::fprintf(run.err, "qztool: %s (see qztool --help)\n", what.c_str());
    return kExitFailed;
  }
  return run.exitCode;
}

}  // namespace qz

/*
 * Turns a program's arguments into a verdict and a filled CommandLine, then carries out the
 * verdicts that end the program early. ParseCommandLine registers with CLI11 only the options the
 * given syntax allows, and sorts out afterwards what the library lets through. Its verdict and
 * error text go to AnswerCommandLine, which prints and supplies an exit code, or gives -1 when the
 * program should go on. No state is kept between calls.
 */
#include "term/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "platform/exit_codes.h"

#ifndef QZ_VERSION
#error "QZ_VERSION must be defined by the build"
#endif

namespace qz {

namespace {

bool StartsWithDash(const std::string& arg) {
  return !arg.empty() && arg[0] == '-';
}

// CLI11 lets through, as operands or leftovers, what this program must refuse: unknown
// options, "--", and operands such as "-1" that look like options to a sysop. The first
// of them in command-line order is named.
std::string FirstRefused(const std::vector<std::string>& args, const CommandLine& line,
                         const std::vector<std::string>& leftovers) {
  // Walking the arguments as typed gives the order, which the two separate lists have lost: with
  // "-1" among the operands and "--bogus" among the leftovers, the one typed first is named.
  for (const std::string& arg : args) {
    bool dashOperand = StartsWithDash(arg) && std::find(line.operands.begin(), line.operands.end(),
                                                        arg) != line.operands.end();
    bool leftover = std::find(leftovers.begin(), leftovers.end(), arg) != leftovers.end();
    if (dashOperand || leftover) return arg;
  }
  // Reached with leftovers only when none of them equals an argument as typed; one is still named,
  // so no leftover goes unreported.
  return leftovers.empty() ? std::string() : leftovers.front();
}

// Keep in step with the flags registered in ParseCommandLine: a flag missing here gets CLI11's own
// wording when it is typed with a value.
constexpr const char* kFlags[] = {"--help", "--version", "--cp437", "--utf8", "--stdio"};

// The first flag typed with a value ("--cp437=1"), or "".
std::string FlagGivenAValue(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // Without '=' the whole argument is kept, so equal sizes mean no value was given. "--cp437="
    // still counts as one with a value, while "--drive=C=/x" yields "--drive", which is no flag,
    // and is passed over.
    std::string name = arg.substr(0, arg.find('='));
    if (name.size() == arg.size()) continue;
    for (const char* flag : kFlags)
      if (name == flag) return name;
  }
  return "";
}

}  // namespace

// Every check comes before the help and version verdicts, so "--help" beside a bad argument is
// still an error. CLI11 writes door, drive and operand values straight into `line`, which may
// therefore be partly filled on kError.
ArgsVerdict ParseCommandLine(const std::vector<std::string>& args, const CommandLineSyntax& syntax,
                             CommandLine& line, std::string& error) {
  CLI::App app;
  // Must come before "--help" is added below, since CLI11 refuses a second option of the same
  // name.
  app.set_help_flag();  // the programs' own help texts, not CLI11's
  app.allow_extras();   // refused below, with the argument named as a sysop typed it
  bool help = false;
  bool version = false;
  bool cp437 = false;
  bool utf8 = false;
  bool stdio = false;
  // A flag takes no value: "--cp437=0" is as wrong as any other unknown argument.
  app.add_flag("--help", help)->disable_flag_override();
  app.add_flag("--version", version)->disable_flag_override();
  CLI::Option* cp437Option = app.add_flag("--cp437", cp437)->disable_flag_override();
  cp437Option->excludes(app.add_flag("--utf8", utf8)->disable_flag_override());
  if (syntax.stdio) app.add_flag("--stdio", stdio)->disable_flag_override();
  long sysopLevel = 0;
  // Stays null when the syntax has no door options, hence the null tests before count() is asked.
  CLI::Option* levelOption = nullptr;
  long idleMinutes = 0;
  CLI::Option* idleOption = nullptr;
  if (syntax.door) {
    app.add_option("--door", line.dropFile)->allow_extra_args(false);
    levelOption = app.add_option("--sysop-level", sysopLevel)->allow_extra_args(false);
    idleOption = app.add_option("--idle-minutes", idleMinutes)->allow_extra_args(false);
  }
  // One mapping per --drive, so that a mapping is never mistaken for an operand.
  if (syntax.drives) app.add_option("--drive", line.drives)->allow_extra_args(false);
  if (syntax.operands) app.add_option("operands", line.operands);

  // CLI11's vector overload of parse takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // The handlers below go from specific to general: both named errors derive from ParseError,
    // which would otherwise catch them first.
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    std::string flag = FlagGivenAValue(args);
    if (!flag.empty())
      error = flag + " takes no value";
    else if (std::string(e.what()).rfind("--drive", 0) == 0)
      error = "--drive needs a mapping X=DIR";
    else
      error = e.what();
    return ArgsVerdict::kError;
  } catch (const CLI::ExcludesError&) {
    error = "--cp437 and --utf8 cannot be used together";
    return ArgsVerdict::kError;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return ArgsVerdict::kError;
  }
  std::string refused = FirstRefused(args, line, app.remaining());
  if (!refused.empty()) {
    error = "unknown argument \"" + refused + "\"";
    return ArgsVerdict::kError;
  }
  if (stdio && utf8) {
    error = "--stdio and --utf8 cannot be used together";
    return ArgsVerdict::kError;
  }
  // count() tells a typed 0, which is stored, from an absent option, which leaves the optional
  // empty.
  if (idleOption != nullptr && idleOption->count() > 0) {
    if (idleMinutes < 0) {
      error = "--idle-minutes needs a number of minutes, 0 or more";
      return ArgsVerdict::kError;
    }
    line.idleMinutes = idleMinutes;
  }
  if (levelOption != nullptr && levelOption->count() > 0) {
    if (line.dropFile.empty() || sysopLevel < 0) {
      error = sysopLevel < 0 ? "--sysop-level needs a level of 0 or more"
                             : "--sysop-level needs --door";
      return ArgsVerdict::kError;
    }
    line.sysopLevel = sysopLevel;
  }
  if (help) return ArgsVerdict::kHelp;
  if (version) return ArgsVerdict::kVersion;
  // --stdio implies code page 437, so it goes with --cp437 but was refused with --utf8 above. With
  // none of the three, the charset in `line` stays as the caller set it.
  if (cp437 || stdio) line.terminal.charset = TerminalCharset::kCp437;
  if (utf8) line.terminal.charset = TerminalCharset::kUtf8;
  if (stdio) line.terminal.connection = TerminalConnection::kStream;
  return ArgsVerdict::kRun;
}

std::string InvokedName(const char* argv0, const char* launcherName, const char* fallback) {
  if (launcherName != nullptr && *launcherName != '\0') return launcherName;
  std::string path = argv0 != nullptr ? argv0 : "";
  size_t slash = path.find_last_of('/');
  // "/opt/bin/quiz" gives "quiz"; a path ending in a slash, like a null argv0, gives an empty name
  // and so the fallback.
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? fallback : name;
}

int AnswerCommandLine(ArgsVerdict verdict, const std::string& name, const std::string& error,
                      const std::string& help, const std::string& usage) {
  switch (verdict) {
    case ArgsVerdict::kHelp:
      // Passed as an argument, not as the format, so a '%' in the text prints as it is.
      std::printf("%s", help.c_str());
      return 0;
    case ArgsVerdict::kVersion:
      std::printf("%s", VersionText(name).c_str());
      return 0;
    case ArgsVerdict::kError:
      std::fprintf(stderr, "%s: %s\n%s\n", name.c_str(), error.c_str(), usage.c_str());
      return kExitBadCommandLine;
    case ArgsVerdict::kRun:
      break;
  }
  return -1;
}

std::string VersionText(const std::string& name) {
  return name + " (Quizzarillovanta) " + QZ_VERSION + "\n";
}

// Covers just the options registered for every program; --stdio, which depends on the syntax, is
// not listed.
std::string TerminalOptionsHelp() {
  return "  --cp437        Write the screen in code page 437 with ANSI colours, for BBS\n"
         "                 terminal programs. Chosen by itself when TERM is ansi-bbs,\n"
         "                 pcansi, ansi or syncterm and the locale is not UTF-8 or\n"
         "                 this host has no terminfo entry for TERM.\n"
         "  --utf8         Write the screen in UTF-8 through the terminal's own terminfo\n"
         "                 entry, whatever the locale and TERM say.\n"
         "  --version      Show the version and end.\n"
         "  --help         Show this text and end.\n";
}

}  // namespace qz

// QZM: the question editor on the terminal.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/door_start.h"
#include "editor/usage.h"
#include "term/command_line.h"

// The steps run from cheapest to final: an argument that is answered on the spot ends the run
// before an editor is started.
int main(int argc, char** argv) {
  std::string name = qz::InvokedName(argv[0], std::getenv(qz::kInvokedAsVariable), "QZM");
  std::vector<std::string> args(argv + 1, argv + argc);
  qz::CommandLine line;
  std::string error;
  qz::ArgsVerdict verdict =
      qz::ParseCommandLine(args, {.operands = true, .stdio = true, .door = true}, line, error);
  int answered =
      qz::AnswerCommandLine(verdict, name, error, qz::EditorHelp(name), qz::EditorUsage(name));
  // Zero or more is already the exit code; a negative value lets the start go on.
  if (answered >= 0) return answered;
  // A drop file takes precedence over the plain terminal run.
  if (!line.dropFile.empty()) return qz::RunAsDoor(name, line);
  return qz::RunEditorWithin(name, line, qz::CallerLimits(line, std::nullopt));
}

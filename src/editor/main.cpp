// QZM: the question editor on the terminal.
#include <string>
#include <vector>

#include "common/terminal_backend.h"
#include "editor/editor.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qz::RunOnTerminal("QZM",
                           [&](qz::Console& console) { return qz::RunEditor(console, ".", args); });
}

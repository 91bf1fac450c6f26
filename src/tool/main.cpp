// qztool: see tool/tool.h and `qztool --help`.
#include <string>
#include <vector>

#include "tool/tool.h"

int main(int argc, char** argv) {
  qz::ToolRun run;
  int code = qz::RunTool(std::vector<std::string>(argv + 1, argv + argc), run);
  // Output that did not reach its file (a full disk, a closed pipe) is a failure too.
  if (std::fflush(stdout) != 0 && code == qz::kToolOk) code = qz::kToolFailed;
  return code;
}

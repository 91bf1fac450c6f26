// qztool: see tool/tool.h and `qztool --help`.
#include <string>
#include <vector>

#include "platform/process.h"
#include "tool/tool.h"

int main(int argc, char** argv) {
  qz::ToolRun run;
  int code = qz::RunTool(std::vector<std::string>(argv + 1, argv + argc), run);
  // Output that did not reach its file (a full disk, a closed pipe) is a failure too.
  if (std::fflush(stdout) != 0 && code == qz::kExitOk) code = qz::kExitFailed;
  // A write stopped by a signal has cleaned up; the shell is now told what stopped it.
  if (int sig = qz::CaughtStopSignal(); sig != 0 && code == qz::kExitBySignal + sig)
    qz::EndBySignal(sig);
  return code;
}

// qzm-script: runs the question editor in the current directory with keys read from a file
// instead of a terminal, for tests that must run the real program as a process (killed or
// failed at chosen system calls). Usage: qzm-script KEYFILE [ARG]
// The keys use the notation of ParseKeyScript; pauses are not slept. The afterword is
// printed as QZM prints it, and the exit code is the editor's own.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "support/scripted_console.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qzm-script KEYFILE [ARG]\n");
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  while (!script.empty() && (script.back() == '\n' || script.back() == '\r')) script.pop_back();
  std::vector<int> keys;
  if (!in || !qz::ParseKeyScript(script, keys)) {
    std::fprintf(stderr, "qzm-script: cannot read keys from %s\n", argv[1]);
    return 64;
  }
  qz::ScriptedBackend backend;
  for (int key : keys) backend.Key(key);
  qz::Console console(backend);
  std::vector<std::string> args(argv + 2, argv + argc);
  qz::ProgramOutcome outcome = qz::RunEditor(console, ".", args);
  for (const std::string& line : outcome.afterword) std::printf("%s\n", line.c_str());
  return outcome.exitCode;
}

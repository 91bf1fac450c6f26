// Runs the editor in-process on a temporary door directory and records what the browsing
// loop showed each time it waited for a command.
#pragma once

#include <string>
#include <vector>

#include "editor/editor.h"
#include "support/test_support.h"

namespace qz::testing {

// What the record display showed at one command prompt of the browsing loop.
struct ShownRecord {
  std::string category;  // the text at (25,4): a number or "[DELETED]"
  uint8_t categoryAttr = 0;
  std::string numberOfTotal;  // "12 of 340"
  std::string question1;
  std::string question2;
  std::string answer;
  ScreenModel screen;
};

class EditorFlow {
 public:
  EditorFlow();
  TempDir door;
  ScriptedBackend keys;
  Console con{keys};
  std::vector<ShownRecord> shown;  // one entry per command prompt, in order

  void WriteQuestions(const std::vector<QuestionRecord>& records,
                      const std::string& name = "QZDATA.DAT");
  ProgramOutcome Run(const std::string& script, const std::vector<std::string>& args = {});
};

// One editor run driven by a key script, for tests that look only at its outcome and files.
struct EditorRun {
  ScriptedBackend backend;
  ProgramOutcome outcome;
};
void RunKeys(const TempDir& door, const std::string& keys, EditorRun& run);

// True when the screen waits at the browsing loop's command prompt.
bool AtCommandPrompt(const ScreenModel& screen);

}  // namespace qz::testing

/*
 * Feeds scripted keys to the question editor and, through a hook on the key queue, copies the
 * record on display whenever a key is read at the command prompt. The directory must hold its
 * question file before a run starts.
 */
#include "support/editor_flow.h"

namespace qz::testing {

bool AtCommandPrompt(const ScreenModel& screen) {
  return screen.col == 1 && screen.row == 25 && screen.Text(3, 24, 7) == "<Q>uit ";
}

EditorFlow::EditorFlow() {
  door.Write("QZRILL.CFG", ConfigBytes());
  // The hook keeps a pointer to this object, so a copied or moved EditorFlow would still record
  // into the first one.
  keys.onKeyRead = [this](const ScreenModel& screen) {
    if (!AtCommandPrompt(screen)) return;
    ShownRecord r;
    r.category = TrimRight(screen.Text(25, 4, 9));
    r.categoryAttr = screen.At(25, 4).attr;
    r.numberOfTotal = TrimRight(screen.Text(57, 4, 22));
    r.question1 = TrimRight(screen.Text(3, 10, 76));
    r.question2 = TrimRight(screen.Text(3, 11, 76));
    r.answer = TrimRight(screen.Text(3, 14, 76));
    r.screen = screen;
    shown.push_back(std::move(r));
  };
}

void EditorFlow::WriteQuestions(const std::vector<QuestionRecord>& records,
                                const std::string& name) {
  door.Write(name, PackQuestions(records));
}

ProgramOutcome EditorFlow::Run(const std::string& script, const std::vector<std::string>& args) {
  Script(keys, script);
  return RunEditor(con, door.Path(), args);
}

void RunKeys(const TempDir& door, const std::string& keys, EditorRun& run) {
  // Nothing is written to the directory here, so the caller prepares it.
  Script(run.backend, keys);
  Console console(run.backend);
  run.outcome = RunEditor(console, door.Path(), {});
}

}  // namespace qz::testing

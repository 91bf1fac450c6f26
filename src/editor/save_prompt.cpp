#include "editor/save_prompt.h"

#include "editor/screens.h"

namespace qz {

void RunSavePrompt(EditorState& s) {
  Console& con = s.console;
  con.Clear();
  DrawBackdrop(s);
  DrawSaveBox(s);
  for (;;) {
    uint8_t key = UpCase(con.ReadKey());
    if (key == 'A') {
      s.saveChoice = key;
      break;
    }
  }
  // Aborting drops every change held in the cache.
  con.SetAttr(kAttrAborted);
  con.WriteAt(35, 14, "Aborted.");
  con.Delay(2000);
}

}  // namespace qz

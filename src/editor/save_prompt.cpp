#include "editor/save_prompt.h"

#include "editor/saving.h"
#include "editor/screens.h"

namespace qz {

void RunSavePrompt(EditorState& s) {
  Console& con = s.console;
  con.Clear();
  DrawBackdrop(s);
  DrawSaveBox(s);
  // Keys are taken one byte at a time, so an extended key's scan code counts as a letter:
  // Delete (83) reads as S and Right (77) as M.
  uint8_t key = 0;
  do {
    key = UpCase(con.ReadKey());
  } while (key != 'S' && key != 'A' && key != 'M');
  if (key == 'A') {
    s.session.Abandon();
    // Aborting drops every change held in the cache.
    con.SetAttr(kAttrAborted);
    con.WriteAt(35, 14, "Aborted.");
    con.Delay(2000);
    return;
  }
  RewriteQuestionFile(s, key == 'M');
}

}  // namespace qz

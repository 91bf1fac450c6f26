/*
 * Runs a save or merge of the edit session and reports its progress in the save box, which must
 * already be drawn. RewriteQuestionFile gives the session callbacks that show messages and poll
 * for a stop. Afterwards a stop or an error ends the run, so the record count appears only on
 * success.
 */
#include "editor/saving.h"

#include "editor/screens.h"

namespace qz {

namespace {

constexpr const char* kUploadsNotFound = "UPLOAD.DAT not found.";

void ShowUploadsNotFound(EditorState& s) {
  s.console.SetAttr(kAttrWarning);
  // As long as the key line drawn at the same spot, 21 characters, so it covers that line exactly.
  s.console.WriteAt(28, 12, kUploadsNotFound);
}

void ShowRewriting(EditorState& s, const std::string& fileName) {
  s.console.SetAttr(kAttrField);
  s.console.WriteAt(25, 13, "Rewriting " + fileName + ".....");
}

void ShowDone(EditorState& s, int64_t written) {
  Console& con = s.console;
  con.SetAttr(kAttrField);
  // Continues at the cursor, which ShowRewriting left just after its dots.
  con.Write("Done.");
  con.WriteAt(29, 14, std::to_string(written) + " Records Written.");
  con.Delay(2000);
}

}  // namespace

std::function<bool()> StopCheckFor(EditorState& s, std::exception_ptr& stop) {
  return [&s, &stop] {
    try {
      s.console.CheckStop();
      return false;
    } catch (...) {
      stop = std::current_exception();
      return true;
    }
  };
}

void MustHaveSucceeded(const std::exception_ptr& stop, const ErrorValue& error) {
  // The stop goes first, so it wins over any error the interrupted save returned.
  if (stop) std::rethrow_exception(stop);
  Must(error);
}

void RewriteQuestionFile(EditorState& s, bool mergeFirst) {
  SaveSteps steps;
  steps.uploadsOpened = [&s](bool found) {
    if (!found) ShowUploadsNotFound(s);
  };
  steps.rewriting = [&s](const std::string& target) { ShowRewriting(s, target); };
  std::exception_ptr stop;
  steps.checkStop = StopCheckFor(s, stop);
  SaveResult result;
  MustHaveSucceeded(stop, s.session.Save(mergeFirst, steps, result));
  ShowDone(s, result.written);
}

}  // namespace qz

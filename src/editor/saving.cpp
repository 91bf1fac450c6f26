#include "editor/saving.h"

#include "editor/recovery.h"
#include "editor/screens.h"

namespace qz {

namespace {

constexpr const char* kUploadsNotFound = "UPLOAD.DAT not found.";

void ShowUploadsNotFound(EditorState& s) {
  s.console.SetAttr(kAttrWarning);
  s.console.WriteAt(28, 12, kUploadsNotFound);
}

void ShowRewriting(EditorState& s, const std::string& fileName) {
  s.console.SetAttr(kAttrField);
  s.console.WriteAt(25, 13, "Rewriting " + fileName + ".....");
}

void ShowDone(EditorState& s, int64_t written) {
  Console& con = s.console;
  con.SetAttr(kAttrField);
  con.Write("Done.");
  con.WriteAt(29, 14, std::to_string(written) + " Records Written.");
  con.Delay(2000);
}

}  // namespace

void RewriteQuestionFile(EditorState& s, bool mergeFirst) {
  SaveRequest request;
  request.dir = s.dir;
  request.target = mergeFirst ? kRegularFile : s.dataFileName;
  request.mergeFirst = mergeFirst;
  request.cache = &s.browser.Cache();
  request.cacheFile = s.dataFileName;
  request.recoveryJournal = RecoveryJournalOnDisk(s);
  SaveSteps steps;
  steps.uploadsOpened = [&s](bool found) {
    if (!found) ShowUploadsNotFound(s);
  };
  steps.rewriting = [&s](const std::string& target) { ShowRewriting(s, target); };
  steps.checkStop = [&s] { s.console.CheckStop(); };
  // The changes are on disk now: a stop during the pause below must not leave them for
  // recovery as well.
  steps.committed = [&s] { DropRecoveryJournal(s); };
  SaveResult result = s.door.Save(request, steps);
  ShowDone(s, result.written);
}

}  // namespace qz

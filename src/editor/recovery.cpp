#include "editor/recovery.h"

#include <ctime>
#include <functional>
#include <string>

#include "common/dos_files.h"
#include "door/recovery_journal.h"
#include "editor/screens.h"

namespace qz {

namespace {

constexpr int kReportDelay = 3000;
constexpr int kMostAsideCopies = 99;

std::string JournalName(const EditorState& s) {
  return ResolveName(s.dir, RecoveryJournalName(s.dataFileName));
}

// Shows `text` on the message row inside the frame and puts the row back as it was once
// `wait` is over: the screen afterwards is the one the operator had.
void ShowInFrame(EditorState& s, const std::string& text, const std::function<void()>& wait) {
  Console& con = s.console;
  const ScreenModel saved = con.Screen();
  con.SetAttr(kAttrPromptRed);
  con.WriteAt(2 + (kScreenCols - 2 - int(text.size())) / 2, kMessageRow, text);
  wait();
  con.RestoreScreen(saved);
}

// One line in the frame, long enough to read, and kept for the terminal after the run.
void Report(EditorState& s, const std::string& line, ProgramOutcome* outcome) {
  ShowInFrame(s, line, [&] { s.console.Delay(kReportDelay); });
  if (outcome) outcome->afterword.push_back(line);
}

void GiveUpJournal(EditorState& s, int error) {
  s.recovery.GiveUp();
  Report(s,
         "Changes are not kept in " + JournalName(s) + " (error " + std::to_string(error) +
             "); save them.",
         nullptr);
}

// Moves the journal to the first free name "QZDATA.R01" .. "QZDATA.R99", never over a file.
bool SetAside(const EditorState& s, const std::string& name, std::string& asideName) {
  std::string base = name.substr(0, name.rfind('.'));
  auto candidate = [&base](int n) { return base + (n < 10 ? ".R0" : ".R") + std::to_string(n); };
  return MoveAside(s.dir, name, kMostAsideCopies, candidate, asideName) == kOk;
}

void KeepAside(EditorState& s, const std::string& name, const std::string& why,
               ProgramOutcome& outcome) {
  std::string aside;
  if (SetAside(s, name, aside)) {
    Report(s, name + " " + why + ": kept as " + aside + ", not applied.", &outcome);
  } else {
    Report(s, name + " " + why + ": not applied, and not moved aside.", &outcome);
  }
}

// True when the question file still holds the bytes the journal's changes apply to, and
// every change names a record in them.
bool Matches(const EditorState& s, const RecoveredChanges& changes) {
  if (!EqualsIgnoreCase(changes.fileName, s.dataFileName)) return false;
  const int64_t records = changes.identity.size / int64_t(kQuestionRecordSize);
  if (records > s.questionTotal) return false;
  for (const CacheSlot& entry : changes.entries)
    if (entry.position < -1 || entry.position >= records) return false;
  FileIdentity now;
  return IdentifyFile(s.dir, s.dataFileName, changes.identity.size, now) == kOk &&
         now == changes.identity;
}

std::string LocalTime(int64_t seconds) {
  std::time_t t = std::time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// Asks the question until Y or N.
bool AskYesNo(EditorState& s, const std::string& question) {
  bool yes = false;
  ShowInFrame(s, question, [&] {
    s.console.Write(" ");
    yes = ReadYesNo(s.console);
  });
  return yes;
}

void TakeBack(EditorState& s, const EditCache& recovered, const std::string& name) {
  for (const CacheSlot& slot : recovered.Slots())
    s.browser.Cache().Store(slot.position, slot.record);
  // A fresh journal for the file as it is now: no cut-off entry stays in front of the
  // changes still to come.
  FileIdentity identity;
  int rc = IdentifyWholeFile(s.dir, s.dataFileName, identity);
  if (rc == kOk)
    rc = s.recovery.Replace(s.dir, name, ResolveName(s.dir, s.dataFileName), identity,
                            s.browser.Cache().Slots());
  if (rc != kOk) GiveUpJournal(s, rc);
}

void Discard(EditorState& s, const std::string& name) {
  RemovePath(JoinPath(s.dir, name));
  SyncDirectory(s.dir);
}

}  // namespace

void OfferRecovery(EditorState& s, ProgramOutcome& outcome) {
  const std::string name = JournalName(s);
  std::string bytes;
  int64_t modified = 0;
  int rc = ReadRecoveryJournal(s.dir, name, bytes, modified);
  if (rc == kFileNotFound) return;
  RecoveredChanges changes;
  if (rc != kOk || !ParseRecoveryJournal(bytes, changes)) {
    KeepAside(s, name, "cannot be read", outcome);
    return;
  }
  if (!Matches(s, changes)) {
    KeepAside(s, name, "does not match " + s.dataFileName, outcome);
    return;
  }
  EditCache recovered;
  for (const CacheSlot& entry : changes.entries) recovered.Store(entry.position, entry.record);
  const size_t count = recovered.Slots().size();
  if (count == 0) {
    Discard(s, name);  // nothing in it to lose
    return;
  }
  std::string question = "Recover " + std::to_string(count) + " unsaved change" +
                         (count == 1 ? "" : "s") + " from " + LocalTime(modified) + "? (Y/N)";
  // N sits where a sysop presses N for Next: one key must not lose the changes for good.
  if (AskYesNo(s, question)) {
    TakeBack(s, recovered, name);
  } else {
    KeepAside(s, name, "not recovered", outcome);
  }
}

void JournalStoredChange(EditorState& s) {
  if (s.recovery.GivenUp()) return;
  int rc = kOk;
  if (s.recovery.IsOpen()) {
    rc = s.recovery.Append(s.browser.Position(), s.browser.Current());
  } else {
    FileIdentity identity;
    rc = IdentifyWholeFile(s.dir, s.dataFileName, identity);
    if (rc == kOk)
      rc = s.recovery.Create(s.dir, JournalName(s), ResolveName(s.dir, s.dataFileName), identity,
                             s.browser.Cache().Slots());
  }
  if (rc != kOk) GiveUpJournal(s, rc);
}

void ReportJournalFlush(EditorState& s) {
  if (!s.recovery.IsOpen()) return;
  const int failure = s.recovery.FlushFailure();
  if (failure == s.flushFailureShown) return;
  const bool recovered = failure == 0;
  s.flushFailureShown = failure;
  Report(s,
         recovered ? std::string("Unsaved changes are kept again.")
                   : "Unsaved changes cannot be kept: " + SystemErrorWords(failure) + ".",
         nullptr);
}

void JournalRewrittenFile(EditorState& s) {
  if (!s.recovery.IsOpen()) return;
  FileIdentity identity;
  int rc = IdentifyWholeFile(s.dir, s.dataFileName, identity);
  if (rc == kOk)
    rc = s.recovery.Replace(s.dir, JournalName(s), ResolveName(s.dir, s.dataFileName), identity,
                            s.browser.Cache().Slots());
  if (rc != kOk) {
    s.recovery.Close();
    GiveUpJournal(s, rc);
  }
}

std::string RecoveryJournalOnDisk(const EditorState& s) {
  std::string name = JournalName(s);
  return FileExists(s.dir, name) ? name : "";
}

void DropRecoveryJournal(EditorState& s) {
  // A journal that cannot be removed no longer matches the saved file: the next start keeps
  // it aside instead of applying it twice.
  s.recovery.Remove();
}

}  // namespace qz

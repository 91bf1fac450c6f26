#include "editor/recovery.h"

#include <ctime>
#include <functional>
#include <string>

#include "editor/screens.h"
#include "platform/dos_files.h"
#include "platform/local_time.h"

namespace qz {

namespace {

constexpr int kReportDelay = 3000;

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

void KeepAside(EditorState& s, const RecoveryOffer& offer, const std::string& why,
               ProgramOutcome& outcome) {
  const std::string& name = offer.journal;
  std::string aside;
  if (s.session.SetAside(offer, aside)) {
    Report(s, name + " " + why + ": kept as " + aside + ", not applied.", &outcome);
  } else {
    Report(s, name + " " + why + ": not applied, and not moved aside.", &outcome);
  }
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

}  // namespace

void OfferRecovery(EditorState& s, ProgramOutcome& outcome) {
  RecoveryOffer offer = s.session.LookForRecovered(s.questionTotal);
  switch (offer.kind) {
    case RecoveryOffer::kNone:
    case RecoveryOffer::kEmpty:
      return;
    case RecoveryOffer::kUnreadable:
      KeepAside(s, offer, "cannot be read", outcome);
      return;
    case RecoveryOffer::kMismatch:
      KeepAside(s, offer, "does not match " + s.dataFileName, outcome);
      return;
    case RecoveryOffer::kChanges:
      break;
  }
  const size_t count = offer.changes.Slots().size();
  std::string question = "Recover " + std::to_string(count) + " unsaved change" +
                         (count == 1 ? "" : "s") + " from " + LocalTimeText(offer.modified) +
                         "? (Y/N)";
  // N sits where a sysop presses N for Next: one key must not lose the changes for good.
  if (AskYesNo(s, question)) {
    s.session.TakeBack(offer);
    ReportJournalFailure(s);
  } else {
    KeepAside(s, offer, "not recovered", outcome);
  }
}

void ReportJournalFailure(EditorState& s) {
  ErrorValue failure = s.session.TakeJournalFailure();
  if (!failure) return;
  Report(s,
         "Changes are not kept in " + failure.file + " (error " + std::to_string(failure.dos) +
             "); save them.",
         nullptr);
}

void ReportJournalFlush(EditorState& s) {
  if (!s.session.Journaling()) return;
  const int failure = s.session.JournalFlushFailure();
  if (failure == s.flushFailureShown) return;
  const bool recovered = failure == 0;
  s.flushFailureShown = failure;
  Report(s,
         recovered ? std::string("Unsaved changes are kept again.")
                   : "Unsaved changes cannot be kept: " + SystemErrorWords(failure) + ".",
         nullptr);
}

}  // namespace qz

// The editor's side of the recovery journal (recovery_journal.h): what keeps the EditCache
// on disk during a run, and the offer to take it back at the next start.
#pragma once

#include "editor/editor.h"
#include "editor/editor_state.h"

namespace qz {

// At start-up, with the question file open and counted and the editor screen drawn: a
// journal left for this file is offered back (Y puts its changes in the EditCache, N keeps
// it aside, unapplied, under a numbered name); one that does not match the file is kept
// aside as well. A journal kept aside is reported in one line, on screen and after the run.
void OfferRecovery(EditorState& s, ProgramOutcome& outcome);
// After the browsing loop stored the current record in the EditCache.
void JournalStoredChange(EditorState& s);
// Between keys of the browsing loop: a background flush of the journal that failed is said
// once on the message row with the system's words, and once more when flushes work again.
void ReportJournalFlush(EditorState& s);
// After a category move rewrote the question file and the EditCache.
void JournalRewrittenFile(EditorState& s);
// The name on disk of the journal of the open question file, or "" when there is none.
std::string RecoveryJournalOnDisk(const EditorState& s);
// After a save or merge completed, or A: the changes are saved or were given up.
void DropRecoveryJournal(EditorState& s);

}  // namespace qz

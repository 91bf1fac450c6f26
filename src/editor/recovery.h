// The editor's side of the recovery journal that its edit session keeps (edit_session.h):
// the offer to take changes back at the next start, and what the operator is told of it.
#pragma once

#include "editor/editor.h"
#include "editor/editor_state.h"

namespace qz {

// At start-up, with the question file open and counted and the editor screen drawn: a
// journal left for this file is offered back (Y puts its changes in the EditCache, N keeps
// it aside, unapplied, under a numbered name); one that does not match the file is kept
// aside as well. A journal kept aside is reported in one line, on screen and after the run.
void OfferRecovery(EditorState& s, ProgramOutcome& outcome);
// After a change was kept, the file rewritten or changes taken back: a journal that could
// not be written is said once on the message row; the run goes on with the changes in memory.
void ReportJournalFailure(EditorState& s);
// Between keys of the browsing loop: a background flush of the journal that failed is said
// once on the message row with the system's words, and once more when flushes work again.
void ReportJournalFlush(EditorState& s);

}  // namespace qz

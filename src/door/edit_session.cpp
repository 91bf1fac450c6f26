#include "door/edit_session.h"

#include "platform/dos_files.h"

namespace qz {

namespace {

// True when the question file still holds the bytes the journal's changes apply to, and
// every change names one of its `records` records.
bool Matches(const std::string& dir, const std::string& name, int64_t records,
             const RecoveredChanges& changes) {
  if (!EqualsIgnoreCase(changes.fileName, name)) return false;
  const int64_t journaled = changes.identity.size / int64_t(kQuestionRecordSize);
  if (journaled > records) return false;
  for (const CacheSlot& entry : changes.entries)
    if (entry.position < -1 || entry.position >= journaled) return false;
  FileIdentity now;
  return IdentifyFile(dir, name, changes.identity.size, now) == kOk && now == changes.identity;
}

}  // namespace

int EditSession::Open(const std::string& dir, const std::string& name) {
  dir_ = dir;
  name_ = name;
  int rc = file_.Open(dir, name);
  if (rc == kAccessDenied && file_.Open(dir, name, /*readOnly=*/true) == kOk) return kOk;
  return rc;
}

std::string EditSession::JournalName() const {
  return ResolveName(dir_, RecoveryJournalName(name_));
}

RecoveryOffer EditSession::LookForRecovered(int64_t records) {
  RecoveryOffer offer;
  offer.journal = JournalName();
  std::string bytes;
  int rc = ReadRecoveryJournal(dir_, offer.journal, bytes, offer.modified);
  if (rc == kFileNotFound) return offer;
  RecoveredChanges changes;
  if (rc != kOk || !ParseRecoveryJournal(bytes, changes)) {
    offer.kind = RecoveryOffer::kUnreadable;
    return offer;
  }
  if (!Matches(dir_, name_, records, changes)) {
    offer.kind = RecoveryOffer::kMismatch;
    return offer;
  }
  for (const CacheSlot& entry : changes.entries) offer.changes.Store(entry.position, entry.record);
  if (!offer.changes.Slots().empty()) {
    offer.kind = RecoveryOffer::kChanges;
    return offer;
  }
  offer.kind = RecoveryOffer::kEmpty;
  if (door_.IsOpen()) {  // nothing in it to lose
    RemovePath(JoinPath(dir_, offer.journal));
    SyncDirectory(dir_);
  }
  return offer;
}

void EditSession::TakeBack(const RecoveryOffer& offer) {
  for (const CacheSlot& slot : offer.changes.Slots()) cache_.Store(slot.position, slot.record);
  // A fresh journal for the file as it is now, over the old one: no cut-off entry stays in
  // front of the changes still to come.
  JournalWholeCache(/*replace=*/true);
}

bool EditSession::SetAside(const RecoveryOffer& offer, std::string& asideName) {
  if (!door_.IsOpen()) return false;
  return qz::SetAside(dir_, offer.journal, asideName) == kOk;
}

void EditSession::Keep(int64_t position, const QuestionRecord& record) {
  cache_.Store(position, record);
  if (journal_.GivenUp() || !door_.IsOpen()) return;
  if (!journal_.IsOpen()) {
    // The first change of the run: the journal is made with everything held so far. Never
    // over a journal of an earlier run that could not be moved aside.
    JournalWholeCache(/*replace=*/false);
    return;
  }
  if (int rc = journal_.Append(position, record)) GiveUpJournal(rc);
}

// Writes a complete journal of the cache for the file as it is now: a new one, or one in
// place of the journal there (`replace`).
void EditSession::JournalWholeCache(bool replace) {
  if (journal_.GivenUp() || !door_.IsOpen()) return;
  FileIdentity identity;
  int rc = IdentifyWholeFile(dir_, name_, identity);
  const std::string fileName = ResolveName(dir_, name_);
  if (rc == kOk) {
    rc = replace ? journal_.Replace(dir_, JournalName(), fileName, identity, cache_.Slots())
                 : journal_.Create(dir_, JournalName(), fileName, identity, cache_.Slots());
  }
  if (rc != kOk) GiveUpJournal(rc);
}

void EditSession::GiveUpJournal(int error) {
  journalFailure_ = FileFailure(error, "keeping the unsaved changes in", JournalName());
  journal_.Close();
  journal_.GiveUp();
}

ErrorValue EditSession::MoveCategory(uint16_t from, uint16_t to, const SaveSteps& steps) {
  SaveRequest request;
  request.dir = dir_;
  request.target = name_;
  request.rewrite = SaveRequest::kMoveCategory;
  request.moveFrom = from;
  request.moveTo = to;
  if (int rc = file_.Close()) return FileFailure(rc, "moving a category");
  SaveResult result;
  if (ErrorValue e = door_.Save(request, steps, result)) return e;
  // The pending versions follow the file: a save writes them in place of the file's records.
  for (CacheSlot& slot : cache_.MutableSlots())
    if (slot.record.category == from) slot.record.category = to;
  if (journal_.IsOpen()) JournalWholeCache(/*replace=*/true);
  if (int rc = file_.Open(dir_, name_)) return FileFailure(rc, "reopening the question file");
  return {};
}

ErrorValue EditSession::Save(bool mergeFirst, const SaveSteps& steps, SaveResult& result) {
  SaveRequest request;
  request.dir = dir_;
  request.target = mergeFirst ? kRegularFile : name_;
  request.mergeFirst = mergeFirst;
  request.cache = &cache_;
  request.cacheFile = name_;
  // The commit removes the journal with its renames: its changes are then in the file.
  if (FileExists(dir_, JournalName())) request.recoveryJournal = JournalName();
  SaveSteps withDrop = steps;
  // The changes are on disk now: a stop during what follows must not leave them for
  // recovery as well.
  withDrop.committed = [this, &steps] {
    journal_.Remove();
    if (steps.committed) steps.committed();
  };
  return door_.Save(request, withDrop, result);
}

void EditSession::Abandon() {
  // A journal that cannot be removed no longer matches the saved file: the next start keeps
  // it aside instead of applying it twice.
  journal_.Remove();
}

ErrorValue EditSession::TakeJournalFailure() {
  ErrorValue failure = journalFailure_;
  journalFailure_ = ErrorValue{};
  return failure;
}

}  // namespace qz

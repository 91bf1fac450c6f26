/*
 * A map from file position to vector index finds each pending record, so storing and clearing must
 * keep both containers in step.
 */
#include "door/edit_cache.h"

namespace qz {

void EditCache::Store(int64_t position, const QuestionRecord& record) {
  // The size before the push becomes the new slot's index; a known position keeps its slot.
  auto [it, inserted] = slotOf_.try_emplace(position, slots_.size());
  if (inserted) {
    slots_.push_back(CacheSlot{position, record});
  } else {
    slots_[it->second].record = record;
  }
}

const QuestionRecord* EditCache::Find(int64_t position) const {
  if (slots_.empty()) return nullptr;  // the common case of a pass over the whole file
  auto it = slotOf_.find(position);
  return it == slotOf_.end() ? nullptr : &slots_[it->second].record;
}

void EditCache::Overlay(int64_t position, QuestionRecord& record) const {
  if (const QuestionRecord* pending = Find(position)) record = *pending;
}

void EditCache::Clear() {
  slots_.clear();
  slotOf_.clear();
}

}  // namespace qz

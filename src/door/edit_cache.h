// EditCache: the changed versions of questions, held in memory until the operator saves.
// A slot is keyed by the record's position in the open file, not by its Number: an upload
// file that was never saved may hold two records with the same Number, and they are still
// two questions. Slots keep the order in which questions were first changed, and there is
// no limit on their number, so no edit is ever dropped.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "door/question_file.h"

namespace qz {

struct CacheSlot {
  int64_t position = -1;  // index of the record in the open question file
  QuestionRecord record;
};

class EditCache {
 public:
  // Keeps `record` as the latest version of the question at `position`.
  void Store(int64_t position, const QuestionRecord& record);
  // The pending version of the question at `position`, or nullptr.
  const QuestionRecord* Find(int64_t position) const;
  // Replaces `record` by its pending version, if there is one.
  void Overlay(int64_t position, QuestionRecord& record) const;

  const std::vector<CacheSlot>& Slots() const { return slots_; }
  std::vector<CacheSlot>& MutableSlots() { return slots_; }
  bool Empty() const { return slots_.empty(); }
  void Clear();

 private:
  std::vector<CacheSlot> slots_;
  std::unordered_map<int64_t, size_t> slotOf_;
};

}  // namespace qz

/*
 * Moves through the question file by pairing each seek or read with an update of `position_`, then
 * laying the cache's pending version over what was read.
 */
#include "editor/browser.h"

#include "platform/program_end.h"

namespace qz {

namespace {
constexpr const char* kPositioning = "positioning the question file";
}  // namespace

void Browser::Start() {
  Must(File().Seek(0), kPositioning);
  position_ = -1;
  current_ = QuestionRecord{};
}

bool Browser::Next(const std::string& what) {
  bool atEnd = true;
  Must(File().AtEnd(atEnd), what);
  // Checked before the read, so at the end `current_` and `position_` stay as they were.
  if (atEnd) return false;
  Must(File().Read(current_), what);
  ++position_;
  Cache().Overlay(position_, current_);
  return true;
}

void Browser::Show(int64_t position) {
  Must(File().Seek(position), kPositioning);
  Must(File().Read(current_), "reading a question");
  position_ = position;
  Cache().Overlay(position_, current_);
}

const uint8_t* Browser::PendingOr(int64_t position, const uint8_t* onDisk, uint8_t* scratch) const {
  const QuestionRecord* pending = Cache().Find(position);
  if (pending == nullptr) return onDisk;
  // Packed so that a matcher sees the same byte layout as on disk; the next call with this
  // `scratch` overwrites it.
  PackQuestion(*pending, scratch);
  return scratch;
}

void Browser::StayAfterPass() {
  // The pass never moved `position_`: from record 4 this seeks to 5, from -1 to 0.
  Must(File().Seek(position_ + 1), kPositioning);
}

void Browser::Rewind() {
  Must(File().Seek(0), kPositioning);
  position_ = -1;
}

void Browser::ReturnTo(const ShownRecord& shown) {
  if (shown.position >= 0) {
    Show(shown.position);
    return;
  }
  // Position is negative here, so there is no record to read again.
  current_ = shown.record;
  position_ = shown.position;
  Cache().Overlay(position_, current_);
  Must(File().Seek(0), kPositioning);
}

}  // namespace qz

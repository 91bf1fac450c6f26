#include "editor/browser.h"

#include "common/run_stop.h"

namespace qz {

namespace {
constexpr const char* kPositioning = "positioning the question file";
}  // namespace

void Browser::Start() {
  Must(file_.Seek(0), kPositioning);
  position_ = -1;
  current_ = QuestionRecord{};
}

bool Browser::Next(const std::string& what) {
  bool atEnd = true;
  Must(file_.AtEnd(atEnd), what);
  if (atEnd) return false;
  Must(file_.Read(current_), what);
  ++position_;
  cache_.Overlay(position_, current_);
  return true;
}

void Browser::Show(int64_t position) {
  Must(file_.Seek(position), kPositioning);
  Must(file_.Read(current_), "reading a question");
  position_ = position;
  cache_.Overlay(position_, current_);
}

const uint8_t* Browser::PendingOr(int64_t position, const uint8_t* onDisk, uint8_t* scratch) const {
  const QuestionRecord* pending = cache_.Find(position);
  if (pending == nullptr) return onDisk;
  PackQuestion(*pending, scratch);
  return scratch;
}

void Browser::StayAfterPass() {
  Must(file_.Seek(position_ + 1), kPositioning);
}

void Browser::Rewind() {
  Must(file_.Seek(0), kPositioning);
  position_ = -1;
}

void Browser::ReturnTo(const ShownRecord& shown) {
  if (shown.position >= 0) {
    Show(shown.position);
    return;
  }
  current_ = shown.record;
  position_ = shown.position;
  cache_.Overlay(position_, current_);
  Must(file_.Seek(0), kPositioning);
}

void Browser::Reopen(const std::string& dir, const std::string& name, const ShownRecord& shown) {
  Must(file_.Open(dir, name), "reopening the question file");
  ReturnTo(shown);
}

}  // namespace qz

#include "door/question_file.h"

namespace qz {

namespace {
uint16_t GetU16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t(v >> 8);
}
}  // namespace

void UnpackQuestion(const uint8_t* bytes, QuestionRecord& record) {
  record.number = GetU16(bytes + kOffsetNumber);
  record.category = GetU16(bytes + kOffsetCategory);
  record.realName.Unpack(bytes + kOffsetRealName);
  record.uploadedBy.Unpack(bytes + kOffsetUploadedBy);
  record.question1.Unpack(bytes + kOffsetQuestion1);
  record.question2.Unpack(bytes + kOffsetQuestion2);
  record.answer.Unpack(bytes + kOffsetAnswer);
}

void PackQuestion(const QuestionRecord& record, uint8_t* bytes) {
  PutU16(bytes + kOffsetNumber, record.number);
  PutU16(bytes + kOffsetCategory, record.category);
  record.realName.Pack(bytes + kOffsetRealName);
  record.uploadedBy.Pack(bytes + kOffsetUploadedBy);
  record.question1.Pack(bytes + kOffsetQuestion1);
  record.question2.Pack(bytes + kOffsetQuestion2);
  record.answer.Pack(bytes + kOffsetAnswer);
}

int QuestionFile::Read(QuestionRecord& record) {
  const uint8_t* bytes = nullptr;
  if (int rc = file_.ReadInPlace(bytes)) return rc;
  UnpackQuestion(bytes, record);
  return kOk;
}

}  // namespace qz

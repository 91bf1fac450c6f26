/*
 * Converts question records between their fixed byte layout and QuestionRecord; packing and
 * unpacking use the same offsets, so a change to one must be made in the other.
 */
#include "common/question_file.h"

namespace qz {

namespace {
// Low byte first, whatever the host's own order: bytes 0x34 0x12 give 0x1234.
uint16_t GetU16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t(v >> 8);
}
}  // namespace

void UnpackQuestion(const uint8_t* bytes, QuestionRecord& record) {
  record.number = GetU16(bytes + 0);
  record.category = GetU16(bytes + 2);
  record.realName.Unpack(bytes + 4);
  record.uploadedBy.Unpack(bytes + 40);
  record.question1.Unpack(bytes + 66);
  record.question2.Unpack(bytes + 143);
  record.answer.Unpack(bytes + 220);
}

void PackQuestion(const QuestionRecord& record, uint8_t* bytes) {
  PutU16(bytes + 0, record.number);
  PutU16(bytes + 2, record.category);
  record.realName.Pack(bytes + 4);
  record.uploadedBy.Pack(bytes + 40);
  record.question1.Pack(bytes + 66);
  record.question2.Pack(bytes + 143);
  record.answer.Pack(bytes + 220);
}

int QuestionFile::Read(QuestionRecord& record) {
  const uint8_t* bytes = nullptr;
  // `bytes` points into the read-ahead, so it is unpacked before another call on the file. On an
  // error `record` is untouched.
  if (int rc = file_.ReadInPlace(bytes)) return rc;
  UnpackQuestion(bytes, record);
  return kOk;
}

}  // namespace qz

/*
 * Translates question records between their packed 297-byte form and QuestionRecord, each field at
 * its fixed offset, so unpacking and packing must name the same offsets. QuestionFile::Read goes
 * through the same unpacking.
 */
#include "door/question_file.h"

#include "platform/little_endian.h"

namespace qz {

void UnpackQuestion(const uint8_t* bytes, QuestionRecord& record) {
  record.number = GetLittle16(bytes + kOffsetNumber);
  record.category = GetLittle16(bytes + kOffsetCategory);
  record.realName.Unpack(bytes + kOffsetRealName);
  record.uploadedBy.Unpack(bytes + kOffsetUploadedBy);
  record.question1.Unpack(bytes + kOffsetQuestion1);
  record.question2.Unpack(bytes + kOffsetQuestion2);
  record.answer.Unpack(bytes + kOffsetAnswer);
}

void PackQuestion(const QuestionRecord& record, uint8_t* bytes) {
  PutLittle16(bytes + kOffsetNumber, record.number);
  PutLittle16(bytes + kOffsetCategory, record.category);
  record.realName.Pack(bytes + kOffsetRealName);
  record.uploadedBy.Pack(bytes + kOffsetUploadedBy);
  record.question1.Pack(bytes + kOffsetQuestion1);
  record.question2.Pack(bytes + kOffsetQuestion2);
  record.answer.Pack(bytes + kOffsetAnswer);
}

std::string AnswerInCapitals(std::string_view answer) {
  std::string out(answer);
  // Works byte by byte, so the length never changes: "Paris 1" becomes "PARIS 1".
  for (char& ch : out) ch = char(AnswerCapital(uint8_t(ch)));
  return out;
}

int QuestionFile::Read(QuestionRecord& record) {
  const uint8_t* bytes = nullptr;
  // A failed read returns before unpacking, so `record` keeps its former contents.
  if (int rc = file_.ReadInPlace(bytes)) return rc;
  UnpackQuestion(bytes, record);
  return kOk;
}

}  // namespace qz

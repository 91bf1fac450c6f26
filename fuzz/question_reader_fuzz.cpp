// Question records and the category names, read from arbitrary bytes. The first byte says
// how many 297-byte records to take; whatever follows them is read as a configuration file.
// Every buffer is allocated at its exact size, so a read past a field or a record is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "door/door_config.h"
#include "door/question_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Reads every significant character of a field and checks it lies inside the field.
template <size_t N>
uint32_t Touch(const qz::CountedString<N>& field) {
  std::string_view text = field.Text();
  Check(text.size() <= N);
  Check(text.size() == std::min<size_t>(field.length, N));
  Check(text.data() == reinterpret_cast<const char*>(field.chars.data()));
  uint32_t sum = 0;
  for (char c : text) sum += uint8_t(c);
  return sum;
}

void CheckRecord(const uint8_t* data) {
  auto bytes = std::make_unique<uint8_t[]>(qz::kQuestionRecordSize);
  std::memcpy(bytes.get(), data, qz::kQuestionRecordSize);
  qz::QuestionRecord record;
  qz::UnpackQuestion(bytes.get(), record);
  volatile uint32_t sum = Touch(record.realName) + Touch(record.uploadedBy) +
                          Touch(record.question1) + Touch(record.question2) + Touch(record.answer);
  (void)sum;
  // A record nobody edited goes back to the file exactly as it came.
  auto packed = std::make_unique<uint8_t[]>(qz::kQuestionRecordSize);
  qz::PackQuestion(record, packed.get());
  Check(std::memcmp(packed.get(), bytes.get(), qz::kQuestionRecordSize) == 0);
}

void CheckCategoryNames(const uint8_t* data, size_t size) {
  auto bytes = std::make_unique<char[]>(size);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  qz::CategoryNames names;
  names.fill("stale");
  qz::ReadCategoryNames(std::string_view(bytes.get(), size), names);
  Check(names[0].empty());
  for (int n = 1; n <= qz::kCategoryCount; ++n) {
    Check(names[size_t(n)].size() <= qz::kCategoryNameCapacity);
    Check(names[size_t(n)].find_first_of("\r\x1A") == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t wanted = data[0];
  ++data;
  --size;
  size_t records = std::min(wanted, size / qz::kQuestionRecordSize);
  for (size_t i = 0; i < records; ++i) CheckRecord(data + i * qz::kQuestionRecordSize);
  size_t used = records * qz::kQuestionRecordSize;
  CheckCategoryNames(data + used, size - used);
  return 0;
}

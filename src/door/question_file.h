// The question file: a headerless sequence of 297-byte records, little-endian.
//
//   offset size field       type
//        0    2 number      uint16  1-based position in the file once the editor saved it
//        2    2 category    uint16  1..16 (index into the category names)
//        4   36 realName    CountedString, capacity 35
//       40   26 uploadedBy  CountedString, capacity 25
//       66   77 question1   CountedString, capacity 76
//      143   77 question2   CountedString, capacity 76
//      220   77 answer      CountedString, capacity 76
//
// Record k starts at byte 297 * k; the record count is the file size / 297, rounded down.
// `category` 32000 (kDeletedMark) marks a record deleted in the editor; it never reaches a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/counted_string.h"
#include "platform/dos_files.h"
#include "platform/little_endian.h"

namespace qz {

constexpr size_t kQuestionRecordSize = 297;
// Where each field starts in a record, as in the table above.
constexpr size_t kOffsetNumber = 0;
constexpr size_t kOffsetCategory = 2;
constexpr size_t kOffsetRealName = 4;
constexpr size_t kOffsetUploadedBy = 40;
constexpr size_t kOffsetQuestion1 = 66;
constexpr size_t kOffsetQuestion2 = 143;
constexpr size_t kOffsetAnswer = 220;
// The most characters a question line or an answer holds.
constexpr size_t kQuestionTextCapacity = 76;
constexpr uint16_t kDeletedMark = 32000;
constexpr int kCategoryCount = 16;
// Numbers are 16 bits wide on disk: a question file holds at most this many questions that
// can be numbered 1, 2, 3, ...
constexpr int64_t kMostQuestions = 65535;
// The highest Number that made-up data gives (the text form, qztool questions and generate):
// below 32000, the format's mark value (kDeletedMark), so that no file written from text
// holds that value in either 16-bit field. Only a file grown by the editor, an import or a
// merge numbers on to kMostQuestions.
constexpr int kHighestQuestionNumber = 31999;

// Categories are numbered from 1 to kCategoryCount; any other value in `category` names none
// (the deleted mark included).
constexpr bool IsValidCategory(int64_t category) {
  return category >= 1 && category <= kCategoryCount;
}

struct QuestionRecord {
  uint16_t number = 0;
  uint16_t category = 0;
  CountedString<35> realName;
  CountedString<25> uploadedBy;
  CountedString<kQuestionTextCapacity> question1;
  CountedString<kQuestionTextCapacity> question2;
  CountedString<kQuestionTextCapacity> answer;

  bool operator==(const QuestionRecord&) const = default;
};

static_assert(2 + 2 + decltype(QuestionRecord::realName)::kSize +
                  decltype(QuestionRecord::uploadedBy)::kSize +
                  3 * decltype(QuestionRecord::question1)::kSize ==
              kQuestionRecordSize);
static_assert(kOffsetRealName + decltype(QuestionRecord::realName)::kSize == kOffsetUploadedBy &&
              kOffsetUploadedBy + decltype(QuestionRecord::uploadedBy)::kSize == kOffsetQuestion1 &&
              kOffsetQuestion1 + decltype(QuestionRecord::question1)::kSize == kOffsetQuestion2 &&
              kOffsetQuestion2 + decltype(QuestionRecord::question2)::kSize == kOffsetAnswer &&
              kOffsetAnswer + decltype(QuestionRecord::answer)::kSize == kQuestionRecordSize);

void UnpackQuestion(const uint8_t* bytes, QuestionRecord& record);
void PackQuestion(const QuestionRecord& record, uint8_t* bytes);

inline bool IsDeleted(const QuestionRecord& record) {
  return record.category == kDeletedMark;
}

// Answers are stored in capitals, and the game compares a player's answer with them: the
// editor's answer line types in capitals, an import stores them so, and check finds an
// answer that is not. Only a to z change; the accented letters of code page 437 stay.
inline uint8_t AnswerCapital(uint8_t ch) {
  return (ch >= 'a' && ch <= 'z') ? uint8_t(ch - 'a' + 'A') : ch;
}
std::string AnswerInCapitals(std::string_view answer);

// The question file as the editor opens it: existing files only, records of 297 bytes.
class QuestionFile {
 public:
  int Open(const std::string& dir, const std::string& name, bool readOnly = false) {
    return file_.Open(dir, name, readOnly);
  }
  int Close() { return file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }
  int Count(int64_t& count) const { return file_.Count(count); }
  int Seek(int64_t index) { return file_.Seek(index); }
  int AtEnd(bool& atEnd) const { return file_.AtEnd(atEnd); }
  int Read(QuestionRecord& record);
  // Reads every record from the current position to the end of the file, whole, and
  // hands `visit` the `category` of each: what a pass that counts categories needs, without
  // unpacking every text. A partial last record fails with kShortRead.
  template <typename Visit>
  int VisitCategories(Visit visit) {
    for (;;) {
      const uint8_t* records = nullptr;
      size_t count = 0;
      if (int rc = file_.ReadRecords(records, count)) return rc;
      if (count == 0) return kOk;
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* category = records + i * kQuestionRecordSize + kOffsetCategory;
        visit(GetLittle16(category));
      }
    }
  }
  // Hands out, in place, the whole records from the current position that the read-ahead
  // holds, and moves past them; `count` is 0 at the end of the file (RecordFile::ReadRecords).
  int ReadRecords(const uint8_t*& records, size_t& count) {
    return file_.ReadRecords(records, count);
  }
  int64_t Position() const { return file_.Position(); }

 private:
  RecordFile file_{kQuestionRecordSize};
};

}  // namespace qz

/*
 * Checks the byte layout of question records and the reader that walks a file of them. The layout
 * tests unpack a string laid out by hand, compare the fields and pack them back to the same bytes.
 * The file tests write packed records into a temporary directory and drive one reader over them
 * with Open, Count, AtEnd, Seek and Read. They hold the reader to one rule: whole records are
 * readable, and bytes left over at the end give a short read, not a quiet end of file.
 */
#include "door/question_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace qz {
namespace {

using testing::MakeQuestion;
using testing::NumberedQuestions;
using testing::PackQuestions;
using testing::TempDir;

// A record written byte by byte, every field filled with a marker that shows its place.
std::string HandMadeRecord() {
  std::string bytes(kQuestionRecordSize, '\0');
  // Overwrites as many bytes as it is given, so the string keeps its length and later offsets stay
  // true.
  auto put = [&bytes](size_t offset, const std::string& s) { bytes.replace(offset, s.size(), s); };
  put(0, "\x34\x12");                  // Number 0x1234
  // The length is passed because a plain literal would end at its zero byte and leave the high
  // byte out.
  put(2, std::string("\x07\x00", 2));  // Category 7
  // The literal is split after the length byte: written as one, the A of Ann would be read as a
  // further hex digit of the escape.
  put(4,
      "\x03"
      "Ann");  // RealName
  put(40,
      "\x02"
      "Ub");  // UploadedBy
  put(66,
      "\x05"
      "First");  // Question1
  put(143,
      "\x06"
      "Second");  // Question2
  put(220,
      "\x04"
      "Last");         // Answer
  // Offset 221 + 75 = 296 is the record's last byte. The answer's length is 4, so this byte is
  // outside the text but must still survive unpacking and packing.
  put(221 + 75, "z");  // last character byte of the answer, past its length
  return bytes;
}

// A view, not a copy: the pointer is good as long as the string lives and is not changed.
const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// Every reader that counts, shows or checks categories takes 1 to 16 and nothing else; the
// deleted mark and values a 16-bit field may hold past it name no category.
TEST(IsValidCategory, OneToSixteenOnly) {
  const std::pair<int64_t, bool> cases[] = {
      {1, true},
      {16, true},
      {8, true},
      {0, false},
      {17, false},
      {-1, false},
      {kDeletedMark, false},
      {65535, false},
  };
  for (const auto& [category, expected] : cases)
    EXPECT_EQ(IsValidCategory(category), expected) << category;
}

TEST(QuestionRecordLayout, FieldsSitAtTheirOffsets) {
  std::string bytes = HandMadeRecord();
  QuestionRecord r;
  UnpackQuestion(Bytes(bytes), r);
  EXPECT_EQ(r.number, 0x1234);
  EXPECT_EQ(r.category, 7);
  EXPECT_EQ(r.realName.Text(), "Ann");
  EXPECT_EQ(r.uploadedBy.Text(), "Ub");
  EXPECT_EQ(r.question1.Text(), "First");
  EXPECT_EQ(r.question2.Text(), "Second");
  EXPECT_EQ(r.answer.Text(), "Last");
  EXPECT_EQ(r.answer.chars[75], 'z');

  // Built field by field, the record packs to the same bytes.
  QuestionRecord built = MakeQuestion(0x1234, 7, "First", "Second", "Last", "Ub", "Ann");
  // The text "Last" does not reach this byte, so it is set by hand to match the record above.
  built.answer.chars[75] = 'z';
  // Filled with a non-zero byte so that a position PackQuestion failed to write would differ from
  // the expected zeros.
  std::string packed(kQuestionRecordSize, '\xEE');
  PackQuestion(built, reinterpret_cast<uint8_t*>(packed.data()));
  EXPECT_EQ(packed, bytes);
}

// A length byte may claim more than its field holds. Text() must stop at the capacity, so 200 in
// RealName gives 35 characters, while the stored 200 itself is kept and goes back out when packed.
TEST(QuestionRecordLayout, LengthBytePastCapacityReadsAsCapacityAndRepacksUnchanged) {
  std::string bytes = HandMadeRecord();
  bytes[4] = char(200);    // RealName, capacity 35
  bytes[40] = char(26);    // UploadedBy, capacity 25
  bytes[66] = char(77);    // Question1, capacity 76
  bytes[220] = char(255);  // Answer, capacity 76
  QuestionRecord r;
  UnpackQuestion(Bytes(bytes), r);
  EXPECT_EQ(r.realName.Text().size(), 35u);
  EXPECT_EQ(r.uploadedBy.Text().size(), 25u);
  EXPECT_EQ(r.question1.Text().size(), 76u);
  EXPECT_EQ(r.answer.Text().size(), 76u);
  EXPECT_EQ(r.answer.Text().back(), 'z');  // the text ends at the field's last byte
  std::string packed(kQuestionRecordSize, '\0');
  PackQuestion(r, reinterpret_cast<uint8_t*>(packed.data()));
  EXPECT_EQ(packed, bytes);
}

// Members are destroyed in reverse order, so the reader goes before the directory its file is in.
class QuestionFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  QuestionFile file;
};

TEST_F(QuestionFileTest, PartialLastRecordCountsOutAndFailsTheRead) {
  // With 297-byte records this is 3 * 297 + 100 = 991 bytes: three whole records and a tail that
  // Count leaves out.
  dir.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)) + std::string(100, 'x'));
  ASSERT_EQ(file.Open(dir.Path(), "QZDATA.DAT"), kOk);
  int64_t count = -1;
  ASSERT_EQ(file.Count(count), kOk);
  EXPECT_EQ(count, 3);
  QuestionRecord r;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(file.Read(r), kOk);
    EXPECT_EQ(r.number, i);
  }
  bool atEnd = true;
  ASSERT_EQ(file.AtEnd(atEnd), kOk);
  EXPECT_FALSE(atEnd);  // 100 bytes are left
  EXPECT_EQ(file.Read(r), kShortRead);
}

TEST_F(QuestionFileTest, EmptyFileHasNoRecords) {
  dir.Write("UPLOAD.DAT", "");
  ASSERT_EQ(file.Open(dir.Path(), "UPLOAD.DAT"), kOk);
  int64_t count = -1;
  bool atEnd = false;
  ASSERT_EQ(file.Count(count), kOk);
  ASSERT_EQ(file.AtEnd(atEnd), kOk);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(atEnd);
  QuestionRecord r;
  EXPECT_EQ(file.Read(r), kShortRead);
}

// Two records make 594 bytes. Cut at 400, the file counts one record, reads it, is not at its end
// with 103 bytes left, and the next read is short. Cut at 0, 297 or 594, the loop ends through
// AtEnd and rc stays kOk.
TEST_F(QuestionFileTest, FileCutAtEveryLengthReadsItsWholeRecords) {
  std::string whole = PackQuestions(NumberedQuestions(2));
  for (size_t length = 0; length <= whole.size(); ++length) {
    dir.Write("QZDATA.DAT", whole.substr(0, length));
    ASSERT_EQ(file.Open(dir.Path(), "QZDATA.DAT"), kOk);
    int64_t count = -1;
    ASSERT_EQ(file.Count(count), kOk);
    EXPECT_EQ(count, int64_t(length / kQuestionRecordSize));
    QuestionRecord r;
    int read = 0;
    int rc = kOk;
    for (bool atEnd = false; file.AtEnd(atEnd) == kOk && !atEnd;) {
      rc = file.Read(r);
      if (rc != kOk) break;
      EXPECT_EQ(r.number, ++read);
    }
    EXPECT_EQ(read, count) << length;
    EXPECT_EQ(rc, length % kQuestionRecordSize == 0 ? kOk : kShortRead) << length;
    // The next round writes a new file under the same name, so the reader starts over with a fresh
    // Open.
    file.Close();
  }
}

TEST_F(QuestionFileTest, LongFileReadsWholeAcrossReadAheadBoundaries) {
  std::vector<QuestionRecord> records = NumberedQuestions(2000);  // about 600 KB
  dir.Write("QZDATA.DAT", PackQuestions(records));
  ASSERT_EQ(file.Open(dir.Path(), "QZDATA.DAT"), kOk);
  QuestionRecord r;
  for (const QuestionRecord& expected : records) {
    ASSERT_EQ(file.Read(r), kOk);
    ASSERT_EQ(r, expected);
  }
  bool atEnd = false;
  ASSERT_EQ(file.AtEnd(atEnd), kOk);
  EXPECT_TRUE(atEnd);
  // Positions count from zero, so 1999 is the last of the 2000 records. This also moves back from
  // the end after a full sequential read.
  ASSERT_EQ(file.Seek(1999), kOk);
  ASSERT_EQ(file.Read(r), kOk);
  EXPECT_EQ(r, records.back());
}

TEST_F(QuestionFileTest, OpensWithoutRegardToCase) {
  dir.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(1)));
  ASSERT_EQ(file.Open(dir.Path(), "qzdata.dat"), kOk);
  int64_t count = 0;
  ASSERT_EQ(file.Count(count), kOk);
  EXPECT_EQ(count, 1);
  // The reader still has QZDATA.DAT open here; a missing name must be reported all the same.
  EXPECT_EQ(file.Open(dir.Path(), "UPLOAD.DAT"), kFileNotFound);
  EXPECT_FALSE(dir.Exists("UPLOAD.DAT"));  // opening never creates a file
}

TEST_F(QuestionFileTest, SeekAndReadARecordAppendedAfterReadingAhead) {
  dir.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  ASSERT_EQ(file.Open(dir.Path(), "QZDATA.DAT"), kOk);
  QuestionRecord r;
  ASSERT_EQ(file.Seek(2), kOk);
  ASSERT_EQ(file.Read(r), kOk);
  EXPECT_EQ(r.number, 3);
  ASSERT_EQ(file.Seek(0), kOk);
  ASSERT_EQ(file.Read(r), kOk);
  EXPECT_EQ(r.number, 1);
  // The record appended after the read-ahead must be read from the file, not the buffer.
  dir.Append("QZDATA.DAT", PackQuestions({MakeQuestion(4, 2, "appended")}));
  // Position 3 was the end of the file when it was opened, and is now the appended record.
  ASSERT_EQ(file.Seek(3), kOk);
  ASSERT_EQ(file.Read(r), kOk);
  EXPECT_EQ(r.question1.Text(), "appended");
  bool atEnd = false;
  ASSERT_EQ(file.AtEnd(atEnd), kOk);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(dir.Read("QZDATA.DAT").size(), 4 * kQuestionRecordSize);
}

TEST_F(QuestionFileTest, EndOfFileSeesRecordsAppendedByAnotherWriter) {
  dir.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(2)));
  ASSERT_EQ(file.Open(dir.Path(), "QZDATA.DAT"), kOk);
  QuestionRecord r;
  bool atEnd = false;
  ASSERT_EQ(file.Read(r), kOk);
  ASSERT_EQ(file.Read(r), kOk);
  ASSERT_EQ(file.AtEnd(atEnd), kOk);
  EXPECT_TRUE(atEnd);

  dir.Append("QZDATA.DAT", PackQuestions({MakeQuestion(3, 1, "third")}));
  // The reader has already reported the end once. It must look at the file again, since an answer
  // remembered from before would hide the third record.
  ASSERT_EQ(file.AtEnd(atEnd), kOk);
  EXPECT_FALSE(atEnd);
  ASSERT_EQ(file.Read(r), kOk);
  EXPECT_EQ(r.question1.Text(), "third");
}

// The fixture's reader was not opened here, so these calls must return an error code instead of
// touching a file.
TEST_F(QuestionFileTest, OperationsOnAClosedFileFail) {
  QuestionRecord r;
  int64_t count = 0;
  bool atEnd = false;
  EXPECT_EQ(file.Read(r), kFileNotOpen);
  EXPECT_EQ(file.Count(count), kFileNotOpen);
  EXPECT_EQ(file.AtEnd(atEnd), kFileNotOpen);
  EXPECT_EQ(file.Seek(0), kFileNotOpen);
}

}  // namespace
}  // namespace qz

/*
 * Checks the text forms of questions, players and the door configuration against the records and
 * file bytes they stand for. Good text is parsed and compared field by field, and questions are
 * also formatted back to text and packed to bytes and back. Bad text runs through tables of cases
 * that fix the line number and part of the message of each error. The last test parses the demo
 * sources themselves, so an edit there that breaks the format or leaves a gap fails here.
 */
#include "tool/record_text.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/dos_files.h"
#include "support/test_support.h"

namespace qz {
namespace {

using testing::MakeQuestion;

// Parses text that is expected to be good. A refusal is reported with the parser's own
// description, but the test goes on with whatever records came back, so callers check the size
// before they index.
std::vector<QuestionRecord> ParseOk(const std::string& text) {
  std::vector<QuestionRecord> records;
  TextError error;
  EXPECT_TRUE(ParseQuestionText(text, records, error)) << error.Describe();
  return records;
}

// Formats records with awkward content and parses them back. The last check goes the other way, so
// both the records and the text must survive the round trip.
TEST(QuestionText, RoundTripsEveryKindOfText) {
  std::vector<QuestionRecord> records = GenerateQuestions(40);
  // Backslashes, outer blanks, a tab and bytes outside plain ASCII would be lost or misread if
  // written as they are, so the text has to escape them.
  records.push_back(MakeQuestion(41, 16, "C:\\DOS\\ back\\slash", "  leading and trailing  ", "",
                                 "tab\there", "\x01\x1A\x7F\x80\xFF end"));
  // Each text field is filled to its capacity: 76 characters for the questions and the answer, 25
  // for the uploader and 35 for the real name.
  records.push_back(MakeQuestion(42, 1, std::string(76, 'Q'), std::string(76, 'R'),
                                 std::string(76, 'A'), std::string(25, 'U'), std::string(35, 'N')));
  // The highest number allowed, with all texts empty: an empty field must come back as empty and
  // not as an error.
  records.push_back(MakeQuestion(31999, 9, "", "", "", "", ""));

  std::string text = FormatQuestionText(records);
  EXPECT_EQ(ParseOk(text), records);
  // The dump is plain ASCII whatever the records hold.
  for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
  // And formatting what was parsed gives the same text again.
  EXPECT_EQ(FormatQuestionText(ParseOk(text)), text);
}

// Shows what the reader tolerates: both kinds of line end, keys in any case, comments inside a
// block, and a last line without a line end. Several blank lines in a row, even with spaces in
// them, separate two blocks without making an empty question between them.
TEST(QuestionText, ReadsHandWrittenBlocks) {
  std::string text =
      "# a comment\r\n"
      "\r\n"
      "category: 3\r\n"
      "QUESTION1:No space after the colon\r\n"
      "  # a comment inside a block\r\n"
      "Answer:  two spaces\r\n"
      "\r\n"
      "   \r\n"
      "Number: $10\n"
      "Category: 16\n"
      "Question2: last line without a line end";
  std::vector<QuestionRecord> records = ParseOk(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].number, 1);  // its position, as no Number is given
  EXPECT_EQ(records[0].category, 3);
  EXPECT_EQ(records[0].question1.Text(), "No space after the colon");
  // One space after the colon belongs to the separator and is dropped; the second is part of the
  // value.
  EXPECT_EQ(records[0].answer.Text(), " two spaces");
  EXPECT_EQ(records[0].question2.Text(), "");
  // A number with a leading $ is hexadecimal, so $10 is 16.
  EXPECT_EQ(records[1].number, 16);
  EXPECT_EQ(records[1].category, 16);
  EXPECT_EQ(records[1].question2.Text(), "last line without a line end");
}

// The limits count characters after the escapes are resolved. The real name is written with 33 + 4
// + 2 = 39 characters, but \x41 and the double backslash become one each, which makes 35 and just
// fits.
TEST(QuestionText, FieldsUpToTheirCapacityAreAccepted) {
  std::string text = "Category: 1\nQuestion1: " + std::string(76, 'x') +
                     "\nUploadedBy: " + std::string(25, 'u') +
                     "\nRealName: " + std::string(33, 'r') + "\\x41\\\\\n";
  std::vector<QuestionRecord> records = ParseOk(text);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].question1.Length(), 76u);
  EXPECT_EQ(records[0].realName.Text(), std::string(33, 'r') + "A\\");
}

// A text to be refused, the line the error must name, counted from 1, and a piece its message must
// contain. The player and configuration tests use it too.
struct BadText {
  std::string text;
  int line;
  std::string message;
};

TEST(QuestionText, RefusesBadInputNamingTheLine) {
  const std::string ok = "Category: 2\n";
  const BadText cases[] = {
      {"Category: 1\nno colon here\n", 2, "expected \"Key: value\""},
      {": value\n", 1, "key is missing"},
      {"Category: 1\nColour: red\n", 2, "unknown key \"Colour\""},
      {"Category: 1\nAnswer: a\nanswer: b\n", 3, "answer given twice (first on line 2)"},
      {"Category: 0\n", 1, "Category must be a number from 1 to 16, not \"0\""},
      {"# c\n\nCategory: 17\n", 3, "Category must be a number from 1 to 16"},
      {"Category: five\n", 1, "Category must be a number"},
      {ok + "\nQuestion1: no category\n", 3, "the question has no Category"},
      {"Number: 32000\nCategory: 1\n", 1, "Number must be a number from 1 to 31999"},
      {ok + "Question1: " + std::string(77, 'x') + "\n", 2,
       "Question1 is 77 characters long; at most 76 fit"},
      {ok + "Question2: " + std::string(80, 'x') + "\n", 2, "Question2 is 80 characters"},
      {ok + "Answer: " + std::string(77, 'x') + "\n", 2, "Answer is 77 characters"},
      {ok + "UploadedBy: " + std::string(26, 'x') + "\n", 2,
       "UploadedBy is 26 characters long; at most 25 fit"},
      {ok + "RealName: " + std::string(35, 'x') + "\\x41\n", 2,
       "RealName is 36 characters long; at most 35 fit"},
      {ok + "Answer: C:\\DOS\n", 2, "a backslash must start"},
      {ok + "Answer: \\x4\n", 2, "a backslash must start"},
      {ok + "Answer: \\xG0\n", 2, "a backslash must start"},
      {ok + "Answer: a\tb\n", 2, "control byte 9"},
  };
  for (const BadText& c : cases) {
    std::vector<QuestionRecord> records;
    TextError error;
    EXPECT_FALSE(ParseQuestionText(c.text, records, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.message.find(c.message), std::string::npos)
        << c.text << "\ngot: " << error.message;
  }
}

TEST(QuestionText, RefusesMoreQuestionsThanNumbersAllow) {
  std::string text;
  for (int i = 0; i < kHighestQuestionNumber + 1; ++i) text += "Category: 1\n\n";
  std::vector<QuestionRecord> records;
  TextError error;
  EXPECT_FALSE(ParseQuestionText(text, records, error));
  EXPECT_EQ(error.line, 2 * kHighestQuestionNumber + 1);
}

TEST(QuestionText, GeneratedQuestionsAreValidAndVaried) {
  std::vector<QuestionRecord> records = GenerateQuestions(200);
  ASSERT_EQ(records.size(), 200u);
  std::set<int> categories;
  std::set<size_t> lengths;
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].number, i + 1);
    EXPECT_GE(records[i].category, 1);
    EXPECT_LE(records[i].category, 16);
    categories.insert(records[i].category);
    lengths.insert(records[i].question1.Length());
  }
  // All categories were found to lie from 1 to 16, so 16 different ones mean that each occurs at
  // least once.
  EXPECT_EQ(categories.size(), 16u);
  EXPECT_GT(lengths.size(), 20u);
  EXPECT_EQ(GenerateQuestions(200), records);  // the same data every time
}

TEST(QuestionText, QuestionFileBytesRoundTrip) {
  std::vector<QuestionRecord> records = GenerateQuestions(5);
  std::string bytes = PackQuestionFile(records);
  EXPECT_EQ(bytes.size(), 5 * kQuestionRecordSize);
  std::vector<QuestionRecord> back;
  EXPECT_TRUE(UnpackQuestionFile(bytes, back));
  EXPECT_EQ(back, records);
  // Three stray bytes at the end make the call return false, yet the five whole records are
  // delivered. The dump command of qzbuild relies on this to print what it can.
  EXPECT_FALSE(UnpackQuestionFile(bytes + "xyz", back));
  EXPECT_EQ(back, records);  // the whole records are still there
}

TEST(PlayerText, SetsDataAndFlags) {
  std::vector<PlayerRecord> players;
  TextError error;
  // Flags are numbered from 1 in the text and from 0 in the record, so 1, 2 and 500 set the
  // entries 0, 1 and 499. The second block has a key without a value, which is enough to make a
  // player with nothing set.
  ASSERT_TRUE(ParsePlayerText(
      "PlayerData: ALICE\nQuestionFlags: 1  2 500\n\nQuestionFlags:\n\nPlayerData: B\\x00C\n",
      players, error))
      << error.Describe();
  ASSERT_EQ(players.size(), 3u);
  // The length is given because the string contains a zero byte, where a plain literal would end.
  // That byte shows that the data after ALICE is zero.
  EXPECT_EQ(std::string(players[0].playerData.begin(), players[0].playerData.begin() + 6),
            std::string("ALICE\0", 6));
  std::vector<size_t> set;
  for (size_t i = 0; i < kQuestionFlagCount; ++i)
    if (players[0].questionFlags[i] != 0) set.push_back(i);
  EXPECT_EQ(set, (std::vector<size_t>{0, 1, 499}));
  EXPECT_EQ(players[1], PlayerRecord{});
  EXPECT_EQ(players[2].playerData[1], 0);
  EXPECT_EQ(players[2].playerData[2], 'C');
}

TEST(PlayerText, RefusesBadInput) {
  // Flags are separated by spaces only, so "3,4" is refused as one bad number. On a line with
  // several flags the message names the bad one.
  const BadText cases[] = {
      {"QuestionFlags: 0\n", 1, "QuestionFlags must be a number from 1 to 500, not \"0\""},
      {"PlayerData: x\nQuestionFlags: 3 501\n", 2, "not \"501\""},
      {"QuestionFlags: 3,4\n", 1, "not \"3,4\""},
      {"PlayerData: " + std::string(135, 'p') + "\n", 1,
       "PlayerData is 135 characters long; at most 134 fit"},
      {"Name: x\n", 1, "unknown key"},
  };
  for (const BadText& c : cases) {
    std::vector<PlayerRecord> players;
    TextError error;
    EXPECT_FALSE(ParsePlayerText(c.text, players, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
}

TEST(ConfigText, BuildsTheDoorConfiguration) {
  DoorConfig config;
  TextError error;
  // Keys are matched in any case, and the doubled backslash in the text is an escape for a single
  // one.
  ASSERT_TRUE(ParseConfigText(
      "DropFileDir: C:\\\\BBS\nDropFileName: DOOR.SYS\nsysopname: Op\nCategory9: Extra\n", config,
      error))
      << error.Describe();
  std::string bytes = FormatDoorConfig(config);
  // The directory gets a closing backslash in the file, and lines end with CR LF. The 20 bytes are
  // 7 + 2 for the directory, 8 + 2 for the file name, and the first letter of the third line.
  EXPECT_EQ(bytes.substr(0, 20), "C:\\BBS\\\r\nDOOR.SYS\r\nN");
  CategoryNames names;
  ReadCategoryNames(bytes, names);
  CategoryNames expected = DefaultCategoryNames();
  // The list is indexed by the category number itself. Only category 9 is named in the text, so
  // the others must keep their default names.
  expected[9] = "Extra";
  EXPECT_EQ(names, expected);
  EXPECT_EQ(config.sysopName, "Op");
  EXPECT_EQ(config.bbsName, "");
}

TEST(ConfigText, RefusesBadInput) {
  const BadText cases[] = {
      {"GamesPerDay: 123456789\n", 1, "GamesPerDay is 9 characters long; at most 8 fit"},
      {"Category3: " + std::string(77, 'c') + "\n", 1, "Category3 is 77 characters"},
      {"Category17: x\n", 1, "unknown key \"Category17\""},
      {"BbsName: a\n\nSysopName: b\n", 3, "only one block"},
  };
  for (const BadText& c : cases) {
    DoorConfig config;
    TextError error;
    EXPECT_FALSE(ParseConfigText(c.text, config, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
}

// The demo door directory is built from these sources; they must stay complete.
TEST(DemoSources, AreCompleteAndValid) {
  // The directory holds the four text files that the demo command of qzbuild turns into a door.
  std::string dir = std::string(QZ_SOURCE_DIR) + "/demo";
  std::string text;
  TextError error;

  ASSERT_EQ(ReadFileBytes(dir, "questions.txt", text), kOk);
  std::vector<QuestionRecord> questions;
  ASSERT_TRUE(ParseQuestionText(text, questions, error)) << error.Describe();
  EXPECT_GE(questions.size(), 60u);
  std::set<int> categories;
  for (const QuestionRecord& q : questions) {
    categories.insert(q.category);
    // The format allows empty texts, but the demo questions must fill all five fields.
    EXPECT_FALSE(q.question1.Text().empty() || q.question2.Text().empty() ||
                 q.answer.Text().empty() || q.uploadedBy.Text().empty() ||
                 q.realName.Text().empty())
        << "question " << q.number;
  }
  // The set must match exactly: a question in category 9 or above fails this as much as a category
  // from 1 to 8 left without one.
  EXPECT_EQ(categories, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  ASSERT_EQ(ReadFileBytes(dir, "uploads.txt", text), kOk);
  ASSERT_TRUE(ParseQuestionText(text, questions, error)) << error.Describe();
  EXPECT_GE(questions.size(), 4u);

  ASSERT_EQ(ReadFileBytes(dir, "players.txt", text), kOk);
  std::vector<PlayerRecord> players;
  ASSERT_TRUE(ParsePlayerText(text, players, error)) << error.Describe();
  EXPECT_GE(players.size(), 4u);

  ASSERT_EQ(ReadFileBytes(dir, "config.txt", text), kOk);
  DoorConfig config;
  ASSERT_TRUE(ParseConfigText(text, config, error)) << error.Describe();
  EXPECT_EQ(config.categories, DefaultCategoryNames());
}

}  // namespace
}  // namespace qz

// qztool import's texts: what export wrote comes back exactly, Unicode is composed and
// transliterated a word at a time, and the Open Trivia Database's encodings and question
// types are read as meant. Run as a process on small door directories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace qz {
namespace {

using testing::MakeQuestion;
using testing::PackQuestions;
using testing::Qztool;
using testing::TempDir;
using testing::UnpackQuestions;

// A file exported and imported into an empty door is the same file, byte for byte, but for
// answers with small letters: the game compares capitals, so they are put in capitals as the
// editor stores them, and each is named, since it changes the door's own bytes.
TEST(QztoolExportImport, AnExportReadBackIsTheSameFileButForSmallLetterAnswers) {
  std::vector<QuestionRecord> records = {
      MakeQuestion(1, 3, "What unit is a cycle per second?", "", "hertz", "Ann", "Ann A."),
      MakeQuestion(2, 4, "Symbol of megahertz?", "Mind the case", "MHz", "Bob", "Bob"),
      MakeQuestion(3, 5, "Caf\x82 or th\x82?", "", "CAF\x82", "Sysop", "Sysop")};
  for (const char* format : {"csv", "json"}) {
    TempDir door;
    door.Write("QZDATA.DAT", PackQuestions(records));
    testing::ProgramRun exported = Qztool(door, {"export", "--format", format});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    TempDir target;
    target.Write("all.txt", exported.out);
    testing::ProgramRun imported = Qztool(target, {"import", target.File("all.txt")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    std::vector<QuestionRecord> expected = records;
    expected[0].answer.Set("HERTZ");
    expected[1].answer.Set("MHZ");
    EXPECT_EQ(target.Read("QZDATA.DAT"), PackQuestions(expected)) << format;
    const bool csv = std::string(format) == "csv";
    const std::string file = "qztool: " + target.File("all.txt") + ": ";
    const std::string tail =
        ", in capitals as the editor stores answers and the game compares them\n";
    EXPECT_EQ(imported.err, file + (csv ? "line 2, column 6 (Answer)" : "line 2, [0].Answer") +
                                ": \"hertz\" stored as \"HERTZ\"" + tail + file +
                                (csv ? "line 3, column 6 (Answer)" : "line 3, [1].Answer") +
                                ": \"MHz\" stored as \"MHZ\"" + tail)
        << format;
  }
}

// A file typed by hand (a CSV of another header, JSON objects with fewer members) gets its
// answers in capitals without a word, as the editor's field editor does.
TEST(QztoolExportImport, HandMadeFilesGetCapitalAnswersSilently) {
  const std::pair<const char*, std::string> files[] = {
      {"csv", "Category,Question1,Answer\n3,Unit of frequency?,hertz\n"},
      {"json", "[{\"Category\":3,\"Question1\":\"Unit of frequency?\",\"Answer\":\"hertz\"}]"},
      // The export's header but in another order is not the export's own either.
      {"csv",
       "Category,Number,CategoryName,Question1,Question2,Answer,UploadedBy,RealName\n"
       "3,1,,Unit of frequency?,,hertz,Sysop,Sysop\n"},
  };
  for (const auto& [format, text] : files) {
    TempDir door;
    door.Write("in.txt", text);
    testing::ProgramRun run = Qztool(door, {"import", door.File("in.txt"), "--format", format});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].answer.Text(), "HERTZ") << text;
  }
}

// The screen draws byte 0 as a blank, but a NUL is no space: the export writes it as U+0000
// and the import refuses it where it is, as every control byte, instead of storing a space.
TEST(QztoolExportImport, ANulInAFieldIsRefusedWhereItIsNotMadeASpace) {
  struct Case {
    const char* format;
    std::string message;
  };
  const Case cases[] = {
      {"csv", "line 3, column 4 (Question1): character 3: "},
      {"json", "line 3, [1].Question1: character 3: "},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("QZDATA.DAT", PackQuestions({MakeQuestion(1, 1, "Fine?", "", "YES"),
                                            MakeQuestion(2, 1, std::string("AB\0C", 4), "", "D")}));
    testing::ProgramRun exported = Qztool(door, {"export", "--format", c.format});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.out.find(std::string(c.format) == "csv" ? std::string("AB\0C", 4)
                                                               : std::string("AB\\u0000C")),
              std::string::npos)
        << exported.out;
    door.Write("all.txt", exported.out);
    testing::ProgramRun imported =
        Qztool(door, {"import", door.File("all.txt"), "--into", "UPLOAD.DAT"});
    EXPECT_EQ(imported.exitCode, 2) << c.format;
    EXPECT_EQ(imported.err.rfind("qztool: " + door.File("all.txt") + ": " + c.message, 0), 0u)
        << imported.err;
    EXPECT_FALSE(door.Exists("UPLOAD.DAT")) << c.format;
  }
}

// Decomposed accents are composed first and invisible format characters dropped, with or
// without --transliterate; a word that needs transliteration comes out in one script.
TEST(QztoolImportText, TextsAreComposedAndTransliteratedWordByWord) {
  struct Case {
    const char* name;
    std::string cell;
    bool transliterate;
    std::string stored;  // code page 437
  };
  const Case cases[] = {
      {"combining acute", "cafe\xCC\x81 au lait?", false, "caf\x82 au lait?"},
      {"combining acute, transliterated", "cafe\xCC\x81?", true, "caf\x82?"},
      {"soft hyphen",
       "Donau\xC2\xAD"
       "dampf?",
       false, "Donaudampf?"},
      {"zero-width space and direction mark",
       "A\xE2\x80\x8B"
       "B\xE2\x80\x8E?",
       false, "AB?"},
      {"invisible at the end is trimmed", "Q? \xE2\x80\x8B", false, "Q?"},
      {"Greek word whole", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1?", true, "Ellada?"},
      {"Greek letters the code page has, alone", "\xCE\xB1 \xCE\xB4 \xCF\x80", true,
       "\xE0 \xEB \xE3"},
      {"Latin word keeps its accents",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       true,
       "L\xA2"
       "dz"},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("in.csv", "Category,Question1,Answer\n1,\"" + c.cell + "\",A\n");
    std::vector<std::string> args = {"import", door.File("in.csv")};
    if (c.transliterate) args.push_back("--transliterate");
    testing::ProgramRun run = Qztool(door, args);
    ASSERT_EQ(run.exitCode, 0) << c.name << run.err;
    std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].question1.Text(), c.stored) << c.name;
  }
}

std::string OpenTdb(const std::string& type, const std::string& question,
                    const std::string& correct, const std::string& wrong) {
  return "{\"response_code\":0,\"results\":[{\"type\":\"" + type +
         "\",\"difficulty\":\"easy\",\"category\":\"General\",\"question\":\"" + question +
         "\",\"correct_answer\":\"" + correct + "\",\"incorrect_answers\":[" + wrong + "]}]}";
}

// A multiple-choice question shows its choices, a boolean one says it is one, and the texts
// are decoded by the encoding the request asked for.
TEST(QztoolImportOpenTdb, ChoicesTypesAndEncodingsAreReadAsMeant) {
  struct Case {
    const char* name;
    std::string json;
    std::string question1, question2, answer;
  };
  const Case cases[] = {
      {"multiple, HTML",
       OpenTdb("multiple", "Which of these is NOT a primary colour?", "Green",
               "\"Red\",\"Blue\",\"Yellow\""),
       "Which of these is NOT a primary colour? (Blue, Green, Red, Yellow)", "", "GREEN"},
      {"boolean, HTML", OpenTdb("boolean", "The sun is a star &amp; hot.", "True", "\"False\""),
       "True or false: The sun is a star & hot.", "", "TRUE"},
      {"multiple, url3986",
       OpenTdb("multiple", "Who%20wrote%20%22Hamlet%22%3F", "Shakespeare",
               "\"Marlowe\",\"Jonson\",\"Caf%C3%A9\""),
       "Who wrote \"Hamlet\"? (Caf\x82, Jonson, Marlowe, Shakespeare)", "", "SHAKESPEARE"},
      {"boolean, url3986, told by the category",
       "{\"response_code\":0,\"results\":[{\"type\":\"boolean\",\"category\":"
       "\"Science%3A%20Computers\",\"question\":\"Photosynthesis%3F\",\"correct_answer\":"
       "\"False\",\"incorrect_answers\":[\"True\"]}]}",
       "True or false: Photosynthesis?", "", "FALSE"},
      {"boolean, base64",
       // "boolean", "easy", "General", "Water boils at 100 C.", "True", "False"
       "{\"response_code\":0,\"results\":[{\"type\":\"Ym9vbGVhbg==\",\"difficulty\":"
       "\"ZWFzeQ==\",\"category\":\"R2VuZXJhbA==\",\"question\":"
       "\"V2F0ZXIgYm9pbHMgYXQgMTAwIEMu\",\"correct_answer\":\"VHJ1ZQ==\","
       "\"incorrect_answers\":[\"RmFsc2U=\"]}]}",
       "True or false: Water boils at 100 C.", "", "TRUE"},
      {"choices wrapped over the two lines",
       OpenTdb("multiple", "Which of these planets has the most moons known today?", "Saturn",
               "\"Jupiter\",\"Uranus\",\"Neptune\""),
       "Which of these planets has the most moons known today? (Jupiter, Neptune,",
       "Saturn, Uranus)", "SATURN"},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("in.json", c.json);
    door.Write("map.csv", "Science: Computers,9\n");
    testing::ProgramRun run = Qztool(door, {"import", door.File("in.json"), "--category", "2",
                                            "--category-map", door.File("map.csv")});
    ASSERT_EQ(run.exitCode, 0) << c.name << run.err;
    std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].question1.Text(), c.question1) << c.name;
    EXPECT_EQ(got[0].question2.Text(), c.question2) << c.name;
    EXPECT_EQ(got[0].answer.Text(), c.answer) << c.name;
    // The category is matched by its decoded name.
    const bool named = std::string(c.name) == "boolean, url3986, told by the category";
    EXPECT_EQ(got[0].category, named ? 9 : 2) << c.name;
  }
}

TEST(QztoolImportOpenTdb, ChoicesThatDoNotFitAreReportedWithTheLine) {
  TempDir door;
  const std::string longChoice = "\"" + std::string(40, 'x') + "\"";
  door.Write("in.json",
             OpenTdb("multiple", "Which of these long answers is the right one of them all?",
                     "Right", longChoice + "," + longChoice + "," + longChoice));
  testing::ProgramRun run = Qztool(door, {"import", door.File("in.json"), "--category", "2"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qztool: " + door.File("in.json") +
                         ": line 1, results[0].question: 191 characters do not fit in two lines "
                         "of 76 broken between words, with its choices\n");
  EXPECT_FALSE(door.Exists("QZDATA.DAT"));

  // Base64 by its type, but the category is not.
  door.Write("bad.json", OpenTdb("Ym9vbGVhbg==", "VHJ1ZQ==", "VHJ1ZQ==", "\"RmFsc2U=\""));
  run = Qztool(door, {"import", door.File("bad.json"), "--category", "2"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qztool: " + door.File("bad.json") +
                         ": line 1, results[0]: \"category\" is not base64\n");
}

}  // namespace
}  // namespace qz

// qztool import of each format, its refusals, the formula-safe CSV cells and the limits,
// run as a process on small door directories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool/csv_cells.h"
#include "tool/record_text.h"

namespace qz {
namespace {

using testing::MakeQuestion;
using testing::PackQuestions;
using testing::Qztool;
using testing::TempDir;
using testing::UnpackQuestions;

// Runs qztool import, export and check as child processes on temporary doors, and compares exit
// codes, messages and stored records with exact expectations. A test writes the data file and an
// input file, runs the tool, then unpacks the data file or compares its bytes. Refusals exit with
// 2 and must leave the data as it was. Tests driven by a table of cases lay a fresh door for each
// case, so record numbers start again. Messages are expected in UTF-8, stored texts in code page
// 437. One test calls the cell functions directly, without a process.
std::string Fixture(const std::string& name) {
  return std::string(QZ_SOURCE_DIR) + "/tests/fixtures/import/" + name;
}

// Both UploadedBy and RealName are "Sysop", which is what import stores when neither the file nor
// --uploaded-by gives a name.
QuestionRecord Sysops(uint16_t number, uint16_t category, const std::string& q1,
                      const std::string& q2, const std::string& answer) {
  return MakeQuestion(number, category, q1, q2, answer, "Sysop", "Sysop");
}

TEST(QztoolImportFormats, EachFormatGivesTheRecordsTheEditorWouldStore) {
  // The whole command line after the door, and every record that QZDATA.DAT must then hold, in
  // order.
  struct Case {
    std::vector<std::string> args;
    std::vector<QuestionRecord> expected;
  };
  // In the star pack's last question the first line ends after "common", at 70 characters, because
  // " element" would make it 78. A multiple-choice question from opentdb gets all its answers in
  // brackets in alphabetical order, and a boolean one the prefix "True or false: ". None of the
  // opentdb records falls back on --category 1: the map or the door's own names settle each of
  // them first.
  const Case cases[] = {
      {{"import", Fixture("pack.txt"), "--format", "star", "--category", "4"},
       {Sysops(1, 4, "What planet is known as the red planet?", "", "MARS"),
        Sysops(2, 4, "Who painted the Mona Lisa?", "", "LEONARDO DA VINCI"),
        Sysops(3, 4, "In what year did the Berlin Wall fall?", "", "1989"),
        // Wrapped at the last space that lets the first line hold 76 characters.
        Sysops(4, 4, "Which element has the chemical symbol Fe, and which is the most common",
               "element by mass on the planet Earth as a whole?", "IRON")}},
      {{"import", Fixture("opentdb.json"), "--format", "opentdb", "--category-map",
        Fixture("category-map.csv"), "--category", "1"},
       {Sysops(1, 7, "Which band released the album \"A Night at the Opera\"? (ABBA, Blur, Oasis,",
               "Queen)", "QUEEN"),
        Sysops(2, 2, "True or false: The chemical symbol for gold is 'Au'.", "", "TRUE"),
        // "Geography" is the door's own name of category 12.
        Sysops(3, 12, "Which river flows through Z\x81rich? (Aare, Limmat, Reuss, Rhine)", "",
               "LIMMAT"),
        Sysops(
            4, 7,
            "Who directed \"Am\x82lie\"? (Fran\x87ois Ozon, Jacques Audiard, Jean-Pierre Jeunet,",
            "Luc Besson)", "JEAN-PIERRE JEUNET")}},
      {{"import", Fixture("named.csv"), "--uploaded-by", "Importer"},
       {MakeQuestion(1, 5, "What planet is known as the red planet?", "", "MARS", "Alice",
                     "Importer"),
        MakeQuestion(2, 12, "What is the capital of France?", "", "PARIS", "Bob", "Importer")}},
      // Chosen by its first character, without --format.
      {{"import", Fixture("export.json")},
       {Sysops(1, 3, "What is H2O?", "", "WATER"),
        MakeQuestion(2, 9, "Caf\x82 or tea?", "Pick one", "TEA", "Eve", "Eve E.")}},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("QZDATA.DAT", "");
    // The twelfth name has spaces around it and no capital, and still has to match the input's
    // "Geography".
    door.Write("QZRILL.CFG", testing::ConfigBytes(
                                 {"Music", "", "", "", "", "", "", "", "", "", "", " geography "}));
    // The case is const, so its arguments are copied before the option common to all cases is
    // added.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--transliterate"});
    testing::ProgramRun run = Qztool(door, args);
    ASSERT_EQ(run.exitCode, 0) << c.args[1] << run.err;
    std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
    // The sizes must agree before the loop reads both vectors with one index.
    ASSERT_EQ(got.size(), c.expected.size()) << c.args[1];
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.expected[i]) << c.args[1] << i;
  }
}

// Each bad question is named by its line; nothing is written.
TEST(QztoolImportFormats, BadLinesAreRefusedWithTheirLineNumbers) {
  // format goes to --format, and message is what must follow the file's path on standard error,
  // without the line end.
  struct Case {
    const char* name;
    std::string format;
    std::string text;
    std::string message;
  };
  const std::string header = "Category,Question1,Answer\n";
  // 80 + 1 + 80 = 161 characters. Its only space comes after 80, past the 76 of a line, so there
  // is nowhere to break it.
  const std::string tooLong = std::string(80, 'x') + " " + std::string(80, 'y');
  const Case cases[] = {
      {"unknown column", "csv", "Category,Question1,Answer,Difficulty\n",
       "line 1, column 4: unknown column \"Difficulty\"; the columns are Number, Category, "
       "CategoryName, Question1, Question2, Answer, UploadedBy and RealName"},
      {"no answer column", "csv", "Category,Question1\n", "line 1: no column Answer"},
      {"column twice", "csv", "Category,Question1,Answer,answer\n",
       "line 1, column 4: column Answer named twice"},
      {"hex category", "csv", header + "$A,Q?,A\n",
       "line 2, column 1 (Category): \"$A\" is not a category from 1 to 16"},
      {"signed category", "csv", header + "+3,Q?,A\n",
       "line 2, column 1 (Category): \"+3\" is not a category from 1 to 16"},
      {"CR line ends", "csv", "Category,Question1,Answer\r1,Q?,A\r1,Q?\r",
       "line 3, column 3 (Answer): missing"},
      {"CR LF line ends", "csv", "Category,Question1,Answer\r\n1,Q?,A\r\n\r\n1,Q?,A,x\r\n",
       "line 4, column 4: more columns than the 3 of the header"},
      {"too long to wrap", "csv", header + "1," + tooLong + ",A\n",
       "line 2, column 2 (Question1): 161 characters do not fit in two lines of 76 broken "
       "between words"},
      {"no category", "csv", "CategoryName,Question1,Answer\nPets,Q?,A\n",
       "line 2, column 1 (CategoryName): no category is named \"Pets\"; name it in a "
       "--category-map or give --category N"},
      {"no category at all", "csv", "CategoryName,Question1,Answer\n,Q?,A\n",
       "line 2: no category; give --category N"},
      {"not code page 437", "csv", header + "1,Price in \xE2\x82\xAC?,A\n",
       "line 2, column 2 (Question1): character 10: character U+20AC \"\xE2\x82\xAC\" has no "
       "code page 437 form"},
      {"star without a star", "star", "# pack\nQ?*A\r\nno star\n",
       "line 3: no \"*\" between question and answer"},
      {"star without an answer", "star", "Q?*A\rQ? * \r", "line 2: no answer"},
      {"star with only empty answers", "star", "Q?* * *\n", "line 1: no answer"},
      {"star without a question", "star", " *A*B\n", "line 1: no question"},
      {"json member unknown", "json",
       "[\n{\"Category\":1,\"Question1\":\"Q\",\"Answer\":\"A\"},\n"
       "{\"Category\":1,\"Question1\":\"Q\",\"Answer\":\"A\",\"Hint\":\"h\"}]",
       "line 3, [1]: unknown member \"Hint\""},
      {"json no answer", "json", "[{\"Category\":1,\"Question1\":\"Q\"}]",
       "line 1, [0]: no Answer"},
      {"json not json", "json", "[\n{\"Category\":1,\n",
       "line 2: not JSON (syntax error while "
       "parsing object key - unexpected end of input; expected string literal)"},
      {"json a number as text", "json", "[{\"Category\":1,\"Question1\":true,\"Answer\":\"A\"}]",
       "line 1, [0]: \"Question1\" is not a text"},
      {"opentdb other type", "opentdb",
       "{\"response_code\":0,\"results\":[\n{\"type\":\"text\",\"category\":\"c\","
       "\"question\":\"q\",\"correct_answer\":\"a\"}]}",
       "line 2, results[0]: type \"text\" is neither \"multiple\" nor \"boolean\""},
      {"opentdb no results", "opentdb", "{\"response_code\":1,\"results\":[]}",
       "response_code 1: the database sent no questions"},
  };
  for (const Case& c : cases) {
    TempDir door;
    // Two questions are there beforehand, so a refusal that emptied or rewrote the file would
    // show.
    std::string old = PackQuestions(testing::NumberedQuestions(2));
    door.Write("QZDATA.DAT", old);
    door.Write("in.txt", c.text);
    std::vector<std::string> args = {"import", door.File("in.txt"), "--format", c.format};
    // These two formats cannot do without the option here. The CSV cases must run without it, or
    // the ones about a missing category would find one.
    if (c.format == "star" || c.format == "opentdb") args.insert(args.end(), {"--category", "1"});
    std::vector<std::string> before = door.List();
    testing::ProgramRun run = Qztool(door, args);
    EXPECT_EQ(run.exitCode, 2) << c.name;
    // The whole stream is compared, so a second message for the same input fails the test too.
    EXPECT_EQ(run.err, "qztool: " + door.File("in.txt") + ": " + c.message + "\n") << c.name;
    EXPECT_EQ(door.Read("QZDATA.DAT"), old) << c.name;
    EXPECT_EQ(door.List(), before) << c.name;
  }
}

TEST(QztoolImportFormats, TransliterationReportsEachChangedTextAndIsOptional) {
  TempDir door;
  door.Write("QZDATA.DAT", "");
  // The literals are split because a hex escape takes in all the hex digits that follow: \xB3 next
  // to "dz" would swallow the d, and \xAC next to 5 the 5.
  door.Write("in.csv",
             "Category,Question1,Answer\n"
             "1,\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 caf\xC3\xA9,\xC5\x82\xC3\xB3"
             "dz\n"
             "2,Plain,\xE2\x82\xAC"
             "5\n");
  // Without the option the same file is refused and nothing is stored, so the second run starts on
  // an empty file and numbers from 1.
  testing::ProgramRun plain = Qztool(door, {"import", door.File("in.csv")});
  EXPECT_EQ(plain.exitCode, 2);
  EXPECT_EQ(door.Read("QZDATA.DAT"), "");

  testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv"), "--transliterate"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string file = door.File("in.csv");
  // One line for each changed text, then the summary. "Plain" is not listed because nothing in it
  // changed. The texts are shown as they were before answers are put in capitals, so the message
  // has "dz" where the record has "DZ".
  EXPECT_EQ(run.out,
            file +
                ": line 2, column 2 (Question1): \"\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 "
                "caf\xC3\xA9\" written as \"\"Quoted\" - caf\xC3\xA9\"\n" +
                file +
                ": line 2, column 3 (Answer): \"\xC5\x82\xC3\xB3"
                "dz\" written as \"l\xC3\xB3"
                "dz\"\n" +
                file +
                ": line 3, column 3 (Answer): \"\xE2\x82\xAC"
                "5\" written as \"EUR5\"\n" +
                "2 questions added to QZDATA.DAT as numbers 1 to 2.\n");
  std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].question1.Text(), "\"Quoted\" - caf\x82");  // é is code page 437's own
  EXPECT_EQ(got[0].answer.Text(),
            "L\xA2"
            "DZ");  // ó stays; a-z in capitals
  // The euro sign becomes three letters, so transliteration can make a text longer.
  EXPECT_EQ(got[1].answer.Text(), "EUR5");
}

// A question with no text or no answer cannot be played, in any format; spaces at either
// end of a cell are trimmed first, so a cell of spaces is empty too.
TEST(QztoolImportFormats, EmptyQuestionsAndAnswersAreRefusedInEveryFormat) {
  // The expected message names the cell or member that is empty, in the way each format names its
  // places.
  struct Case {
    std::string format;
    std::string text;
    std::string message;
  };
  const std::string header = "Category,Question1,Answer\n";
  const Case cases[] = {
      {"csv", header + "5,Empty answer?,\n", "line 2, column 3 (Answer): empty"},
      {"csv", header + "5,,ANSWER\n", "line 2, column 2 (Question1): empty"},
      {"csv", header + "5,Q?,   \n", "line 2, column 3 (Answer): empty"},
      {"csv", header + "5,\"  \",A\n", "line 2, column 2 (Question1): empty"},
      // A spreadsheet's filler row, its category from --category.
      {"csv", header + "5,Q?,A\n,,\n", "line 3, column 2 (Question1): empty"},
      // Question2 alone is no question.
      {"csv", "Category,Question1,Question2,Answer\n1, ,Q?,A\n",
       "line 2, column 2 (Question1): empty"},
      {"json", "[{\"Category\":1,\"Question1\":\" \",\"Answer\":\"A\"}]",
       "line 1, [0].Question1: empty"},
      {"json", "[{\"Category\":1,\"Question1\":\"Q\",\"Answer\":\"\"}]",
       "line 1, [0].Answer: empty"},
      {"opentdb",
       "{\"response_code\":0,\"results\":[\n{\"type\":\"boolean\",\"category\":\"c\","
       "\"question\":\"Q\",\"correct_answer\":\"  \"}]}",
       "line 2, results[0].correct_answer: empty"},
      {"star", "Q?*   \n", "line 1: no answer"},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("QZDATA.DAT", "");
    door.Write("in.txt", c.text);
    // --category is passed for all formats, so that no case can fail for want of a category
    // instead of for its empty text.
    testing::ProgramRun run =
        Qztool(door, {"import", door.File("in.txt"), "--format", c.format, "--category", "5"});
    EXPECT_EQ(run.exitCode, 2) << c.text;
    EXPECT_EQ(run.err, "qztool: " + door.File("in.txt") + ": " + c.message + "\n") << c.text;
    EXPECT_EQ(door.Read("QZDATA.DAT"), "") << c.text;
  }
}

TEST(QztoolImportFormats, SpacesAroundEveryCellAreTrimmed) {
  TempDir door;
  door.Write("QZDATA.DAT", "");
  // Quotes do not protect the spaces: "  quoted too  " is trimmed like the bare cells around it.
  // The category is trimmed before it is read as a number.
  door.Write("in.csv",
             "Category,Question1,Question2,Answer,UploadedBy,RealName\n"
             " 3 ,  Spaced out?  ,\"  quoted too  \", answer  ,  Bob ,\"  \"\n");
  // The category is a JSON string here, not a number, and has to be accepted as 4.
  door.Write("in.json",
             "[{\"Category\":\" 4 \",\"Question1\":\" Q? \",\"Answer\":\" a b \","
             "\"UploadedBy\":\" Eve \",\"RealName\":\" Eve E. \"}]");
  // Both files go into the same door one after the other, so the JSON question becomes record 2.
  for (const char* file : {"in.csv", "in.json"}) {
    testing::ProgramRun run = Qztool(door, {"import", door.File(file)});
    ASSERT_EQ(run.exitCode, 0) << file << run.err;
  }
  std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(got.size(), 2u);
  // A RealName cell of spaces is stored as an empty name. The fallback "Sysop" is not put in,
  // because the file has that column.
  EXPECT_EQ(got[0], MakeQuestion(1, 3, "Spaced out?", "quoted too", "ANSWER", "Bob", ""));
  EXPECT_EQ(got[1], MakeQuestion(2, 4, "Q?", "", "A B", "Eve", "Eve E."));
}

// Chat packs give other accepted answers as further "*" fields, which no rule tells from a
// "*" inside the question: the first "*" divides, the first answer is kept, and every such
// line is counted, named with --verbose and refused with --strict.
TEST(QztoolImportStar, ExtraStarsKeepTheFirstAnswerAndAreReported) {
  // One pack line with the question and answer that must be stored from it. extra says whether it
  // has more than one "*".
  struct Line {
    std::string text;
    std::string question, answer;
    bool extra;
  };
  // Empty fields after the dividing "*" are passed over: "Q three?**A3" gives an empty field and
  // then A3, and "Q four? *  * A4 * " gives A4. A "*" that ends the line still counts as extra,
  // although nothing follows it. The M*A*S*H line shows the price of the rule: its question stops
  // at "4077th M" and its answer is "A".
  const Line lines[] = {
      {"Who wrote 'Romeo and Juliet'?*Shakespeare*William Shakespeare",
       "Who wrote 'Romeo and Juliet'?", "SHAKESPEARE", true},
      {"Which TV show featured the 4077th M*A*S*H unit?*MASH",
       "Which TV show featured the 4077th M", "A", true},
      {"Q three?**A3", "Q three?", "A3", true},
      {"Q four? *  * A4 * ", "Q four?", "A4", true},
      {"Q five?*A5*", "Q five?", "A5", true},
      {"Q six? * A6", "Q six?", "A6", false},
  };
  std::string pack = "# a pack\n";
  for (const Line& l : lines) pack += l.text + "\n";
  TempDir door;
  door.Write("QZDATA.DAT", "");
  door.Write("pack.txt", pack);
  const std::string file = door.File("pack.txt");
  std::vector<std::string> args = {"import", file, "--format", "star", "--category", "2"};

  // The strict run goes first, while the file is empty, so that the check after it shows that
  // nothing was stored, not even the one line without extra stars.
  std::vector<std::string> strictArgs = args;
  strictArgs.push_back("--strict");
  testing::ProgramRun strict = Qztool(door, strictArgs);
  EXPECT_EQ(strict.exitCode, 2);
  std::string refused;
  // Five of the six lines are refused, each with a message of its own: the run does not stop at
  // the first.
  for (size_t i = 0; i < std::size(lines); ++i)
    if (lines[i].extra)
      refused += "qztool: " + file + ": line " + std::to_string(i + 2) +
                 ": more than one \"*\" (refused by --strict)\n";
  EXPECT_EQ(strict.err, refused);
  EXPECT_EQ(door.Read("QZDATA.DAT"), "");

  std::vector<std::string> verboseArgs = args;
  verboseArgs.push_back("--verbose");
  testing::ProgramRun verbose = Qztool(door, verboseArgs);
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  std::string named;
  for (size_t i = 0; i < std::size(lines); ++i)
    if (lines[i].extra)
      named += "qztool: " + file + ": line " + std::to_string(i + 2) +
               ": more than one \"*\"; stored question \"" + lines[i].question + "\", answer \"" +
               lines[i].answer + "\"\n";
  // The same sentence is expected with and without --verbose, which only puts the named lines
  // before it.
  const std::string count = "qztool: " + file +
                            ": 5 lines have more than one \"*\"; the first \"*\" divided and "
                            "the first answer was kept (--verbose names them, --strict refuses "
                            "them)\n";
  // These are notes on standard error about a run that succeeds: the exit code is 0 and all six
  // questions are stored.
  EXPECT_EQ(verbose.err, named + count);
  std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(got.size(), std::size(lines));
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], Sysops(uint16_t(i + 1), 2, lines[i].question, "", lines[i].answer))
        << lines[i].text;

  // Without --verbose, only the count.
  door.Write("QZDATA.DAT", "");
  // The data file was emptied just before, so this run numbers from 1 again and its records can be
  // compared with those of the verbose run.
  testing::ProgramRun plain = Qztool(door, args);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, count);
  EXPECT_EQ(UnpackQuestions(door.Read("QZDATA.DAT")), got);
}

// Code page 437 draws glyphs for bytes 0-31 and 127, but the game sends the texts to
// callers' terminals, where those bytes are control codes: no format may store one.
TEST(QztoolImportText, SymbolsThatWouldBeControlBytesAreRefusedInEveryFormat) {
  struct Case {
    std::string format;
    std::string text;
    std::string message;
  };
  // The same ending closes the message in every case, whichever format and text it is about.
  const std::string advice =
      ", a control code on callers' terminals; use --transliterate or another character";
  const Case cases[] = {
      {"csv", "Category,Question1,Answer\n1,Bullet \xE2\x80\xA2 point?,A\n",
       "line 2, column 2 (Question1): character 8: \"\xE2\x80\xA2\" would be byte 7 (BEL)" +
           advice},
      {"csv", "Category,Question1,Answer,UploadedBy\n1,Q?,A,x\xE2\x97\x99\n",
       "line 2, column 4 (UploadedBy): character 2: \"\xE2\x97\x99\" would be byte 10 (LF)" +
           advice},
      {"json", "[{\"Category\":1,\"Question1\":\"Q\",\"Answer\":\"\\u2190 left\"}]",
       "line 1, [0].Answer: character 1: \"\xE2\x86\x90\" would be byte 27 (ESC)" + advice},
      {"star", "Q?*A\nNote \xE2\x99\xAA?*B\n",
       "line 2, Question1: character 6: \"\xE2\x99\xAA\" would be byte 13 (CR)" + advice},
      {"opentdb",
       "{\"response_code\":0,\"results\":[{\"type\":\"boolean\",\"category\":\"c\","
       "\"question\":\"Home \\u2302\",\"correct_answer\":\"True\"}]}",
       "line 1, results[0].question: character 6: \"\xE2\x8C\x82\" would be byte 127 (DEL)" +
           advice},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("QZDATA.DAT", "");
    door.Write("in.txt", c.text);
    // The CSV and JSON inputs name category 1 themselves; star and opentdb need it from the
    // option.
    testing::ProgramRun run =
        Qztool(door, {"import", door.File("in.txt"), "--format", c.format, "--category", "1"});
    EXPECT_EQ(run.exitCode, 2) << c.text;
    EXPECT_EQ(run.err, "qztool: " + door.File("in.txt") + ": " + c.message + "\n");
    EXPECT_EQ(door.Read("QZDATA.DAT"), "") << c.text;
  }
}

TEST(QztoolImportText, TransliterationWritesControlSymbolsAsPlainText) {
  TempDir door;
  door.Write("QZDATA.DAT", "");
  // • → ← ▲ have plain forms; ♪ has none and is still refused.
  door.Write("in.csv",
             "Category,Question1,Answer\n"
             "1,\xE2\x80\xA2 A \xE2\x86\x92 B \xE2\x86\x90 C \xE2\x96\xB2?,\xE2\x80\xA2X\n");
  testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv"), "--transliterate"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(got.size(), 1u);
  // One symbol may become two characters, as each arrow does here.
  EXPECT_EQ(got[0].question1.Text(), "* A -> B <- C ^?");
  EXPECT_EQ(got[0].answer.Text(), "*X");

  // Emptied again, so that the last check shows that the refused file stored nothing.
  door.Write("QZDATA.DAT", "");
  door.Write("in.csv", "Category,Question1,Answer\n1,Tune \xE2\x99\xAA?,A\n");
  run = Qztool(door, {"import", door.File("in.csv"), "--transliterate"});
  EXPECT_EQ(run.exitCode, 2);
  // The advice differs from the one given without the option: --transliterate is already in use
  // and has no form for this symbol, so only another character helps.
  EXPECT_EQ(run.err, "qztool: " + door.File("in.csv") +
                         ": line 2, column 2 (Question1): character 6: \"\xE2\x99\xAA\" would be "
                         "byte 13 (CR), a control code on callers' terminals; it has no "
                         "plain-text form, use another character\n");
  EXPECT_EQ(door.Read("QZDATA.DAT"), "");
}

TEST(QztoolCheckText, ControlBytesAlreadyInAFileAreReported) {
  TempDir door;
  // The records are packed directly, because import would refuse such texts. The length 3 is
  // needed for "x\0y": built from the pointer alone, the string would end at the NUL and hold only
  // "x". Record 3 holds bytes above 127, which are letters in code page 437 and must not be
  // reported.
  door.Write("QZDATA.DAT",
             PackQuestions({Sysops(1, 1, "Hi\x1b[2J", "", "ANSWER"),
                            MakeQuestion(2, 1, "Q?", std::string("x\0y", 3), "A\rB", "Ann", "\x7f"),
                            Sysops(3, 1,
                                   "Plain \x81"
                                   "ber?",
                                   "", "\x9A")}));
  testing::ProgramRun run = Qztool(door, {"check"});
  // check exits with 1 when it has something to report, unlike the 2 of a refused import.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::string what = ", a control code on callers' terminals\n";
  // The report goes to standard output in the order of the records, and within a record in the
  // order of its fields. Characters are counted from 1, so the ESC after "Hi" is character 3.
  EXPECT_EQ(run.out, "QZDATA.DAT: record 1, Question1: character 3 is byte 27 (ESC)" + what +
                         "QZDATA.DAT: record 2, Question2: character 2 is byte 0 (NUL)" + what +
                         "QZDATA.DAT: record 2, Answer: character 2 is byte 13 (CR)" + what +
                         "QZDATA.DAT: record 2, RealName: character 1 is byte 127 (DEL)" + what);
}

// Spreadsheets run a cell that begins with = + - @ as a formula; the export keeps them text
// and the import gives back every byte.
TEST(QztoolExportImport, FormulaCellsAreWrittenAsTextAndComeBackExactly) {
  // Besides the four formula characters these cover texts that already begin with a quote, with
  // and without such a character behind it, a quote alone, a "=" that is not first, and an empty
  // text.
  const std::string texts[] = {"=HYPERLINK(\"http://x\",\"win\")",
                               "+1",
                               "-",
                               "@SUM(A1)",
                               "'=quoted",
                               "''+twice",
                               "'Tis",
                               "'",
                               "a=b",
                               ""};
  std::vector<QuestionRecord> records;
  // An empty question would be refused on the way back, so the empty text is tried only in the
  // fields that may be empty. The answer is "=A1" because import puts answers in capitals, and
  // this one has nothing left to change.
  for (const std::string& text : texts)
    records.push_back(MakeQuestion(uint16_t(records.size() + 1), 1,
                                   text.empty() ? "Only Question1 and Answer" : text, text, "=A1",
                                   text, text));
  TempDir door;
  door.Write("QZDATA.DAT", PackQuestions(records));
  testing::ProgramRun exported = Qztool(door, {"export"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // Two layers are at work: the mark "'" goes before the "=", and then CSV doubles the quotes
  // inside the cell.
  EXPECT_NE(exported.out.find("\"'=HYPERLINK(\"\"http://x\"\",\"\"win\"\")\""), std::string::npos);
  // A text that already begins with "'=" gets one more quote, so that taking one off gives back
  // the text and not "=quoted".
  EXPECT_NE(exported.out.find("\"''=quoted\""), std::string::npos);
  // No formula character follows the quote in 'Tis, so the cell is written as it is.
  EXPECT_NE(exported.out.find(",\"'Tis\","), std::string::npos);
  // Every text cell is quoted, and none begins with a formula character.
  for (char formula : std::string("=+-@"))
    EXPECT_EQ(exported.out.find(std::string(",\"") + formula), std::string::npos) << formula;
  door.Write("out.csv", exported.out);
  // The target is empty, so the imported questions are numbered from 1 like the originals and the
  // two files can be compared byte for byte.
  door.Write("UPLOAD.DAT", "");
  testing::ProgramRun imported =
      Qztool(door, {"import", door.File("out.csv"), "--into", "UPLOAD.DAT"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(door.Read("UPLOAD.DAT"), door.Read("QZDATA.DAT"));
}

// The export's mark cannot be told from typed text by the cell alone ("'+' is ..." is also
// what the export writes for "+' is ..."), so the file tells: only a CSV under the export's
// own header (every column, in its order, in any case) has the mark taken off.
TEST(QztoolImportFormats, ALeadingQuoteIsTakenOffOnlyUnderTheExportsHeader) {
  // The columns exactly as the export writes them, quotes included.
  const std::string exportHeader =
      "\"Number\",\"Category\",\"CategoryName\",\"Question1\",\"Question2\",\"Answer\","
      "\"UploadedBy\",\"RealName\"\n";
  // Begins with the comma after Number, so that a case can put "1" before it, with or without a
  // header above. Question2, "''=x", has two quotes, to show that at most one is taken off.
  const std::string row =
      ",1,,\"'+' is the symbol for which operation?\",\"''=x\",\"'-1\",\"'Tis\",A\n";
  struct Case {
    const char* name;
    std::string text;
    std::string question1, question2, answer, uploadedBy;
  };
  // Under the export's header "'-1" is read as -1 and "''=x" as '=x, while 'Tis keeps its quote
  // because no formula character follows. Under another header, another order or none, each cell
  // stays as typed. The CSV with a header of its own has no UploadedBy column, so its uploader is
  // "Sysop".
  const Case cases[] = {
      {"the export's header", exportHeader + "1" + row, "+' is the symbol for which operation?",
       "'=x", "-1", "'Tis"},
      {"the export's header in other case",
       "number,CATEGORY,categoryname,question1,question2,"
       "answer,uploadedby,realname\n1" +
           row,
       "+' is the symbol for which operation?", "'=x", "-1", "'Tis"},
      {"a header of its own",
       "Category,Question1,Answer\n5,'+' is the symbol for which "
       "operation?,ADDITION\n",
       "'+' is the symbol for which operation?", "", "ADDITION", "Sysop"},
      {"the export's columns in another order",
       "Category,Number,CategoryName,Question1,Question2,Answer,UploadedBy,RealName\n1,1,,"
       "'+1?,''=x,'-1,'Tis,A\n",
       "'+1?", "''=x", "'-1", "'Tis"},
      {"no header, in the export's order", "1" + row, "'+' is the symbol for which operation?",
       "''=x", "'-1", "'Tis"},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("QZDATA.DAT", "");
    door.Write("in.csv", c.text);
    testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv")});
    ASSERT_EQ(run.exitCode, 0) << c.name << run.err;
    std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
    // A row without a header must be read as a question, and a header must not be stored as one.
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].question1.Text(), c.question1) << c.name;
    EXPECT_EQ(got[0].question2.Text(), c.question2) << c.name;
    EXPECT_EQ(got[0].answer.Text(), c.answer) << c.name;
    EXPECT_EQ(got[0].uploadedBy.Text(), c.uploadedBy) << c.name;
  }
}

// Input quoted in a message reaches the sysop's terminal: control characters and bytes that
// are not UTF-8 are shown escaped, never sent, whatever the command and the stream.
TEST(QztoolMessages, HostileBytesAreShownEscaped) {
  struct Case {
    const char* name;
    std::string text;  // in.csv
    std::vector<std::string> args;
    // Both streams are compared whole, so an unescaped byte on either of them fails the case.
    std::string out, err;  // "FILE" stands for the path of in.csv
  };
  const std::string columns =
      "; the columns are Number, Category, CategoryName, Question1, Question2, Answer, "
      "UploadedBy and RealName";
  // \xC2\x9B is well-formed UTF-8 but decodes to a control character, so it is escaped like \xFF,
  // which can never be UTF-8, and the lone \xC3, whose second byte is missing. The last case never
  // gets as far as the file: the value is rejected while the options are read, and that message
  // has to escape it too.
  const Case cases[] = {
      {"ESC, OSC and BEL in a header cell",
       "Category,Question1,Answer,\x1b]0;owned\x07\x1b[2J\n",
       {},
       "",
       "qztool: FILE: line 1, column 4: unknown column \"\\x1b]0;owned\\x07\\x1b[2J\"" + columns +
           "\n"},
      {"C1 CSI and bytes that are not UTF-8",
       "Category,Question1,Answer,\xC2\x9B"
       "5m\xFF\xC3\n",
       {},
       "",
       "qztool: FILE: line 1, column 4: unknown column \"\\xc2\\x9b"
       "5m\\xff\\xc3\"" +
           columns + "\n"},
      {"a transliterated text that is then refused",
       "Category,Question1,Answer\n1,\xE2\x80\x9CQ\xE2\x80\x9D\x1b[2J,A\n",
       {"--transliterate"},
       // "written as" lines are printed only when the import is written.
       "",
       "qztool: FILE: line 2, column 2 (Question1): character 4: control character U+001B has no "
       "code page 437 form\n"},
      {"an option value",
       "",
       {"--format", "\x1b[2J"},
       "",
       "qztool: --format: \\x1b[2J not in {csv,json,star,opentdb} (see qztool --help)\n"},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("QZDATA.DAT", "");
    door.Write("in.csv", c.text);
    std::vector<std::string> args = {"import", door.File("in.csv")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::ProgramRun run = Qztool(door, args);
    // Each search starts again from the front, so this ends only if the path itself does not
    // contain "FILE".
    auto withFile = [&](std::string text) {
      for (size_t at; (at = text.find("FILE")) != std::string::npos;)
        text.replace(at, 4, door.File("in.csv"));
      return text;
    };
    EXPECT_EQ(run.exitCode, 2) << c.name;
    EXPECT_EQ(run.out, withFile(c.out)) << c.name;
    EXPECT_EQ(run.err, withFile(c.err)) << c.name;
  }
  // A file name, too.
  TempDir door;
  door.Write("QZDATA.DAT", "");
  // No such file exists. The name is passed with a real ESC byte, and the message must show it as
  // the four characters \x1b.
  testing::ProgramRun run = Qztool(door, {"import", door.File("a\x1b[31mb.csv")});
  EXPECT_EQ(run.err, "qztool: " + door.File("a\\x1b[31mb.csv") + ": not found\n");
}

// Option values are matched without regard to case, and then obeyed.
TEST(QztoolImportOptions, FormatIsMatchedWithoutRegardToCase) {
  TempDir door;
  door.Write("QZDATA.DAT", "");
  door.Write("pack.txt", "Q one?*A\n");  // read as CSV, it would lack its columns
  // The three runs add to the same file. Repeats are stored when --skip-duplicates is not given,
  // so the question ends up there as numbers 1 to 3.
  for (const char* format : {"STAR", "Star", "star"}) {
    testing::ProgramRun run =
        Qztool(door, {"import", door.File("pack.txt"), "--format", format, "--category", "3"});
    EXPECT_EQ(run.exitCode, 0) << format << run.err;
  }
  EXPECT_EQ(
      UnpackQuestions(door.Read("QZDATA.DAT")),
      (std::vector<QuestionRecord>{Sysops(1, 3, "Q one?", "", "A"), Sysops(2, 3, "Q one?", "", "A"),
                                   Sysops(3, 3, "Q one?", "", "A")}));
  // A star pack names no category: said before the file is read, for STAR too.
  testing::ProgramRun run = Qztool(door, {"import", door.File("pack.txt"), "--format", "STAR"});
  EXPECT_EQ(run.exitCode, 2);
  // The message has no line number, as nothing of the file has been read yet.
  EXPECT_EQ(run.err, "qztool: " + door.File("pack.txt") +
                         ": star questions name no category; give --category N\n");
}

// --uploaded-by is checked once, before the file is opened, and named as the option; not
// reported again as an error of every question that falls back on it.
TEST(QztoolImportOptions, ABadUploadedByIsReportedOnceBeforeTheFile) {
  // The message is what must follow "qztool: --uploaded-by: " when the value is refused.
  struct Case {
    std::string value;
    std::string message;
  };
  // The first value is one character over the limit of 25. The others show that the value meets
  // the same rules as a text from a file: it needs a code page 437 form and may not become a
  // control byte.
  const Case cases[] = {
      {std::string(26, 'x'), "26 characters, more than the 25 that UploadedBy holds"},
      {"\xE2\x82\xAC"
       "uro",
       "character 1: character U+20AC \"\xE2\x82\xAC\" has no code page 437 form"},
      {"\xE2\x80\xA2"
       "Bob",
       "character 1: \"\xE2\x80\xA2\" would be byte 7 (BEL), a control code on callers' "
       "terminals; use --transliterate or another character"},
      {"Bob\x1b[2J", "character 4: control character U+001B has no code page 437 form"},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("QZDATA.DAT", "");
    door.Write("in.csv", "Category,Question1,Answer\n1,Q1?,A\n1,Q2?,A\n1,Q3?,A\n");
    // missing.csv does not exist, yet the message must be the same: the option is refused before
    // the file is looked for.
    for (const char* file : {"in.csv", "missing.csv"}) {
      testing::ProgramRun run = Qztool(door, {"import", door.File(file), "--uploaded-by", c.value});
      EXPECT_EQ(run.exitCode, 2) << c.value;
      // in.csv has three questions that would all fall back on the value, and the whole stream
      // must still be a single message.
      EXPECT_EQ(run.err, "qztool: --uploaded-by: " + c.message + "\n") << c.value << file;
    }
    EXPECT_EQ(door.Read("QZDATA.DAT"), "");
  }
  // Trimmed, and transliterated once when asked.
  TempDir door;
  door.Write("QZDATA.DAT", "");
  door.Write("in.csv", "Category,Question1,Answer\n1,Q1?,A\n1,Q2?,A\n");
  // The spaces at both ends are dropped, and the euro sign becomes EUR, which gives "EURuro".
  testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv"), "--uploaded-by",
                                          " \xE2\x82\xAC"
                                          "uro ",
                                          "--transliterate"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The change is reported once, under the option's name, although two questions use the value.
  EXPECT_EQ(run.out,
            "--uploaded-by: \"\xE2\x82\xAC"
            "uro\" written as \"EURuro\"\n"
            "2 questions added to QZDATA.DAT as numbers 1 to 2.\n");
  std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(got.size(), 2u);
  // Without the columns, the option fills both UploadedBy and RealName.
  EXPECT_EQ(got[1], MakeQuestion(2, 1, "Q2?", "", "A", "EURuro", "EURuro"));
}

TEST(CsvCells, TheMarkIsAddedOnlyWhereNeededAndAlwaysTakenOffExactly) {
  // A mark is added when a formula character comes first or after nothing but quotes: "'''@"
  // becomes "''''@". A space or a digit in front of the "=" means that none is needed, and quotes
  // with nothing behind them stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"=1", "'=1"},   {"+1", "'+1"},     {"-1", "'-1"},    {"@x", "'@x"},
      {"'=1", "''=1"}, {"'''@", "''''@"}, {"'Tis", "'Tis"}, {"'", "'"},
      {"", ""},        {"1=1", "1=1"},    {" =1", " =1"},   {"''", "''"}};
  for (const auto& [text, cell] : cases) {
    // Both directions are checked on each pair, so a text and its cell must lead to each other
    // exactly.
    EXPECT_EQ(ProtectCell(text), cell) << text;
    EXPECT_EQ(UnprotectCell(cell), text) << cell;
  }
}

// Capital answers, as the editor stores them, and no spaces at the ends of a text, which
// import trims, so that the file comes back byte for byte.
std::vector<QuestionRecord> ManyQuestions(int count) {
  std::vector<QuestionRecord> records = GenerateQuestions(count);
  // A generic lambda, so that one body serves all the text fields whatever their types are.
  auto trim = [](auto& field) {
    std::string text(field.Text());
    // For a text that is empty or all spaces find_last_not_of returns npos, and npos + 1 wraps to
    // 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    field.Set(text);
  };
  for (QuestionRecord& q : records) {
    std::string answer(q.answer.Text());
    // The cast is needed because toupper is undefined for negative values, which bytes above 127
    // are where char is signed.
    for (char& c : answer) c = char(std::toupper(static_cast<unsigned char>(c)));
    q.answer.Set(answer);
    trim(q.question1);
    trim(q.question2);
    trim(q.answer);
    trim(q.uploadedBy);
    trim(q.realName);
  }
  return records;
}

TEST(QztoolExportImport, AFullFileOf65535QuestionsComesBackWholeInBothFormats) {
  TempDir door;
  // 65535 is the largest number that a 16-bit question number can hold, so this file cannot take
  // another question.
  std::string bytes = PackQuestions(ManyQuestions(65535));
  door.Write("QZDATA.DAT", bytes);
  for (std::string format : {"csv", "json"}) {
    testing::ProgramRun exported = Qztool(door, {"export", "--format", format});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    door.Write("all." + format, exported.out);
    // Emptied for each format; otherwise the second import would have no room left and would not
    // number from 1.
    door.Write("UPLOAD.DAT", "");
    testing::ProgramRun imported =
        Qztool(door, {"import", door.File("all." + format), "--into", "UPLOAD.DAT"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "65535 questions added to UPLOAD.DAT as numbers 1 to 65535.\n");
    // Compared with == inside EXPECT_TRUE, so that a failure does not print two files of 65535
    // questions.
    EXPECT_TRUE(door.Read("UPLOAD.DAT") == bytes) << format;
  }
}

TEST(QztoolImportLimits, RefusesAtTheFirstQuestionPastTheLastNumber) {
  TempDir door;
  door.Write("UPLOAD.DAT", PackQuestions(ManyQuestions(65533)));
  std::string rows = "Category,Question1,Answer\n";
  for (int i = 0; i < 3; ++i) rows += "1,Q" + std::to_string(i) + "?,A\n";
  rows += "not,even,read,\"\n";  // never reached
  door.Write("in.csv", rows);
  std::string before = door.Read("UPLOAD.DAT");
  testing::ProgramRun run = Qztool(door, {"import", door.File("in.csv"), "--into", "UPLOAD.DAT"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qztool: " + door.File("in.csv") +
                         ": line 4: UPLOAD.DAT would hold more than 65535 questions\n");
  // The two questions that would have fitted must not be stored either.
  EXPECT_TRUE(door.Read("UPLOAD.DAT") == before);
}

// Hostile files are refused as soon as the reader can tell, without holding them.
TEST(QztoolImportLimits, HugeRowsAndCellsAreRefusedWhereTheyStart) {
  struct Case {
    const char* name;
    std::string format;
    std::string text;
    std::string message;
  };
  // The line of four million commas is refused at column 4, the first one past the header. The
  // long cell and the long JSON text are also never closed, but their length has to be noticed
  // first, at 65536 bytes, long before the input ends. In the star pack the good first line does
  // not save the file.
  const Case cases[] = {
      {"a line of commas", "csv", "Category,Question1,Answer\n" + std::string(4'000'000, ','),
       "line 2, column 4: more columns than the 3 of the header"},
      {"one huge cell", "csv", "Category,Question1,Answer\n1,\"" + std::string(200'000, 'x'),
       "line 2, column 2: a cell longer than 65536 bytes"},
      {"one huge JSON text", "json", "[{\"Question1\":\"" + std::string(200'000, 'x'),
       "line 1: a text or gap longer than 65536 bytes"},
      {"one huge star line", "star", "Q?*A\n" + std::string(200'000, 'x'),
       "line 2: longer than 65536 bytes"},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("QZDATA.DAT", "");
    door.Write("in.txt", c.text);
    testing::ProgramRun run =
        Qztool(door, {"import", door.File("in.txt"), "--format", c.format, "--category", "1"});
    EXPECT_EQ(run.exitCode, 2) << c.name;
    // One message is all that may appear, however much of the input is left after the place it
    // names.
    EXPECT_EQ(run.err, "qztool: " + door.File("in.txt") + ": " + c.message + "\n") << c.name;
  }
}

}  // namespace
}  // namespace qz

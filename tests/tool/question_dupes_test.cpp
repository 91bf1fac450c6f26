// The measure of duplicate questions, and qztool's commands that use it.
#include "tool/question_dupes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace qz {
namespace {

using testing::MakeQuestion;
using testing::PackQuestions;
using testing::Qztool;
using testing::TempDir;

// Here question1 and question2 are two separate questions, each with its answer. They are not the
// two text lines of one QuestionRecord: the test puts each into Question1 and leaves Question2
// empty.
struct PairCase {
  const char* question1;
  const char* answer1;
  const char* question2;
  const char* answer2;
  const char* kind;  // "exact", "near" or "" for no match
};

// Questions that must and must not be taken for duplicates of each other.
const PairCase kPairs[] = {
    {"What is the capital of France?", "Paris", "what is the CAPITAL of france", "PARIS", "exact"},
    {"Who wrote 'Hamlet'?", "Shakespeare", "Who  wrote \"Hamlet\" ...", "shakespeare!", "exact"},
    {"Caf\x82 au lait?", "OUI", "CAF\x90 AU LAIT", "oui", "exact"},  // é and É
    {"What is the capital of France?", "Paris", "Which city is the capital of France?", "PARIS",
     "near"},
    {"In which year did World War II end?", "1945", "World War II ended in which year?", "1945",
     "near"},
    {"What is the capital of France?", "PARIS", "What is the capital of France?", "LYON", ""},
    {"What is the capital of France?", "PARIS", "Which river runs through Paris?", "PARIS", ""},
    {"Who painted the Mona Lisa?", "DA VINCI", "Who sculpted David?", "DA VINCI", ""},
    // Symbols that change what is asked are words of their own; a hyphen joins a word.
    {"What is 2+2?", "4", "What is 2 * 2?", "4", "near"},
    {"What is 2+2?", "4", "what is 2 + 2", "4", "exact"},
    {"3 / 1", "3", "3 ^ 1", "3", ""},
    {"Is 7 > 5?", "YES", "Is 7 < 5?", "YES", "near"},  // 3 of 5 words
    {"What is -5 squared?", "25", "What is 5 squared?", "25", "near"},
    {"What is 50% of 8?", "4", "What is 50 of 8?", "4", "near"},
    {"Who directed Jean-Pierre's film?", "X", "Who directed Jean Pierre's film", "X", "exact"},
    {"", "", "", "", "exact"},
};

// The score counts different words, so "What is 2+2?" is the set what, is, 2, +. Against "What is
// 2 * 2?" it shares 3 of 5 words and is near, while "3 / 1" and "3 ^ 1" share 2 of 4 and do not
// match.
TEST(DuplicateMeasure, PairsThatMustAndMustNotMatch) {
  for (const PairCase& c : kPairs) {
    // One question per file, so a match has to be found across files, and the file indexes checked
    // below tell which side is which.
    std::vector<std::vector<QuestionRecord>> files = {
        {MakeQuestion(1, 1, c.question1, "", c.answer1)},
        {MakeQuestion(1, 1, c.question2, "", c.answer2)}};
    std::vector<DuplicatePair> pairs = FindDuplicates(files, /*near=*/true);
    std::string kind = c.kind;
    // An ASSERT, because pairs[0] is read below and must exist.
    ASSERT_EQ(pairs.size(), kind.empty() ? 0u : 1u) << c.question1 << " / " << c.question2;
    if (kind.empty()) continue;
    EXPECT_EQ(pairs[0].exact, kind == "exact") << c.question2;
    EXPECT_EQ(pairs[0].first.file, 0u);
    EXPECT_EQ(pairs[0].second.file, 1u);
    // Exact ones are not near ones, and only --near finds near ones.
    EXPECT_EQ(FindDuplicates(files, false).size(), kind == "exact" ? 1u : 0u) << c.question2;
  }
}

// For the two France questions the sets have 6 and 7 words with 5 in common, so 6 + 7 - 5 = 8
// words in all.
TEST(DuplicateMeasure, TheScoreIsTheShareOfWordsAndTheThresholdIsThreeFifths) {
  // 5 shared of 8 words.
  EXPECT_DOUBLE_EQ(
      WordSimilarity("What is the capital of France?", "Which city is the capital of France?"),
      5.0 / 8.0);
  // 3 of 5 passes, 3 of 6 does not: "a b c d" / "a b c e" share 3 of 5.
  std::vector<std::vector<QuestionRecord>> files = {
      {MakeQuestion(1, 1, "alpha beta gamma delta", "", "X"),
       MakeQuestion(2, 1, "alpha beta gamma epsilon", "", "X"),
       MakeQuestion(3, 1, "alpha beta gamma zeta eta", "", "X")}};
  std::vector<DuplicatePair> pairs = FindDuplicates(files, true);
  // Records 1 and 2 share 3 of 5 words, exactly the threshold, which still counts. Record 3 shares
  // 3 of 6 with either of them and stays out.
  ASSERT_EQ(pairs.size(), 1u);
  // Records are numbered from 1, unlike the file indexes, which start at 0.
  EXPECT_EQ(pairs[0].first.record, 1);
  EXPECT_EQ(pairs[0].second.record, 2);
  EXPECT_DOUBLE_EQ(pairs[0].score, 0.6);
  // Question1 and Question2 are read as one text.
  EXPECT_EQ(FoldText("Who  WROTE\xB3"
                     "Hamlet?"),
            "who wrote hamlet");
  // A hyphen between letters only parts two words, as in "x ray", but before a digit it stays as a
  // minus sign of its own. Commas and quotes vanish, and operators are set apart by single spaces.
  EXPECT_EQ(FoldText("2+2=4, 10% <-3, X-ray/\"5-3\""), "2 + 2 = 4 10 % < - 3 x ray / 5 - 3");
}

TEST(DuplicateMeasure, TheIndexFindsWhatComparingEveryPairFinds) {
  // Questions drawn from a small vocabulary, so that many pairs share words and answers.
  const char* words[] = {"red", "green", "blue", "cat",  "dog",  "sea",
                         "sky", "sun",   "moon", "star", "tree", "rock"};
  std::vector<QuestionRecord> questions;
  // A fixed seed gives the same 400 questions on each run, so a failure can be repeated.
  uint32_t seed = 7;
  for (int i = 0; i < 400; ++i) {
    std::string text;
    // Two to six words. The shift drops the low bits, which repeat with short periods in a
    // generator that wraps at a power of two.
    int count = 2 + int((seed = seed * 1103515245u + 12345u) >> 16) % 5;
    for (int w = 0; w < count; ++w)
      text += std::string(words[((seed = seed * 1103515245u + 12345u) >> 16) % 12]) + " ";
    // Every third question is answered "A" and the rest "B", so each answer has a large group
    // whose members must be compared with each other.
    questions.push_back(MakeQuestion(uint16_t(i + 1), 1, text, "", i % 3 == 0 ? "A" : "B"));
  }
  std::vector<DuplicatePair> found = FindDuplicates({questions}, true);
  // The plain count to compare with: same answer, different exact key, and a score of at least
  // 0.6. The small tolerance keeps a score of exactly three fifths from being lost to rounding.
  size_t near = 0;
  for (size_t a = 0; a < questions.size(); ++a)
    for (size_t b = a + 1; b < questions.size(); ++b)
      if (questions[a].answer == questions[b].answer &&
          ExactKey(questions[a]) != ExactKey(questions[b]) &&
          WordSimilarity(questions[a].question1.Text(), questions[b].question1.Text()) >=
              0.6 - 1e-9)
        ++near;
  size_t nearFound = 0;
  for (const DuplicatePair& p : found) nearFound += p.exact ? 0 : 1;
  // Guards the comparison below against passing on a set of questions with hardly any near pairs.
  EXPECT_GT(near, 100u);
  // Compares the number of near pairs alone;
  // TheJoinFindsExactlyThePairsOfComparingEveryTwoQuestions compares them one by one.
  EXPECT_EQ(nearFound, near);
}

// Random doors, each shaped to try one part of the join: words shared by thousands of questions
// of one answer, sets of every size from none to many, copies with words changed to land on
// either side of the threshold, Question2, and several files.
struct RandomDoor {
  const char* name;
  // The total over all files, not for each.
  int questions;
  int vocabulary;
  // Both bounds can occur. They apply to freshly drawn questions; a copy keeps the number of words
  // of the question it was made from.
  int fewestWords, mostWords;
  int sharedAnswers;  // in 4: TRUE or FALSE, the rest from a pool of 50
  int copies;         // in 4: an earlier question with 1 to 3 words changed
  int files;
};

// The first row reads: 3000 questions in 2 files, words from w0 to w299, eight in each fresh
// question, 2 in 4 with a shared answer, 1 in 4 a copy.
const RandomDoor kRandomDoors[] = {
    {"eight words of 300, half TRUE or FALSE", 3000, 300, 8, 8, 2, 1, 2},
    {"every size, small vocabulary", 1500, 14, 0, 12, 2, 1, 1},
    {"every size, copies", 2000, 60, 1, 10, 1, 2, 3},
    {"all TRUE, long questions", 1500, 120, 10, 16, 4, 2, 2},
};

// A small generator of its own, so that a seed gives the same door with any standard library. The
// multiplication wraps at 32 bits by design.
struct Lcg {
  uint32_t seed;
  uint32_t Next(uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    // Gives 0 to range - 1, so range must not be 0. The low eight bits are dropped as the least
    // random ones.
    return (seed >> 8) % range;
  }
};

// The same shape and seed give the same questions. Adding, removing or reordering a draw changes
// everything drawn after it.
std::vector<std::vector<QuestionRecord>> MakeDoor(const RandomDoor& shape, uint32_t seed) {
  Lcg random{seed};
  std::vector<QuestionRecord> all;
  auto word = [&] { return "w" + std::to_string(random.Next(uint32_t(shape.vocabulary))); };
  for (int i = 0; i < shape.questions; ++i) {
    std::vector<std::string> words;
    // The first question has nothing to copy, so the emptiness check comes first and also keeps
    // Next from being called with range 0.
    if (!all.empty() && int(random.Next(4)) < shape.copies) {
      const QuestionRecord& earlier = all[random.Next(uint32_t(all.size()))];
      std::string text =
          std::string(earlier.question1.Text()) + " " + std::string(earlier.question2.Text());
      for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find(' ', at), text.size());
        // Skips the empty pieces between neighbouring spaces. Both lines were built with a space
        // after each word and are joined by another, so such runs can occur.
        if (end > at) words.push_back(text.substr(at, end - at));
      }
      // With eight different words and new ones not among them, one change leaves 7 of 9 words
      // shared, two leave 6 of 10, exactly the threshold, and three leave 5 of 11, below it. A
      // place may be drawn twice, so fewer words may really change; an empty question has none to
      // change.
      for (int change = 1 + int(random.Next(3)); change > 0 && !words.empty(); --change)
        words[random.Next(uint32_t(words.size()))] = word();
    } else {
      int count =
          shape.fewestWords + int(random.Next(uint32_t(shape.mostWords - shape.fewestWords + 1)));
      for (int w = 0; w < count; ++w) words.push_back(word());
    }
    std::string line1, line2;
    // The first six words go to Question1 and the rest to Question2, so longer questions score
    // correctly only if both lines are read as one text.
    for (size_t w = 0; w < words.size(); ++w) (w < 6 ? line1 : line2) += words[w] + " ";
    // With sharedAnswers 2, a pick of 0 gives "false", 1 gives "TRUE" and 2 or 3 an answer from
    // the pool; with 1, "false" is the one shared answer. A copy draws its answer afresh too, so
    // it pairs with its source only when the two answers agree.
    uint32_t pick = random.Next(4);
    std::string answer = int(pick) < shape.sharedAnswers ? (pick % 2 ? "TRUE" : "false")
                                                         : "A" + std::to_string(random.Next(50));
    all.push_back(MakeQuestion(1, 1, line1, line2, answer));
  }
  std::vector<std::vector<QuestionRecord>> files(size_t(shape.files));
  // Cuts the questions into consecutive runs of nearly equal size: 2000 in 3 files become 667, 667
  // and 666. Their order is kept, so a copy can land in a later file than its source.
  for (size_t i = 0; i < all.size(); ++i) files[i * files.size() / all.size()].push_back(all[i]);
  return files;
}

// The near pairs by comparing every two questions, in order.
std::vector<DuplicatePair> CompareEveryPair(const std::vector<std::vector<QuestionRecord>>& files) {
  // What the comparison needs of each question, worked out once so that the loop over all pairs
  // does not fold the texts again.
  struct Folded {
    QuestionPlace place;
    std::string answer, exact;
    std::vector<std::string> words;
  };
  std::vector<Folded> all;
  for (size_t f = 0; f < files.size(); ++f)
    for (size_t i = 0; i < files[f].size(); ++i) {
      const QuestionRecord& q = files[f][i];
      std::string text =
          FoldText(std::string(q.question1.Text()) + " " + std::string(q.question2.Text()));
      // The place has a file index from 0 and a record number from 1, as FindDuplicates reports
      // them.
      Folded folded{{f, int64_t(i + 1)}, FoldText(q.answer.Text()), ExactKey(q), {}};
      // Splits at single spaces, which is how FoldText sets words apart; empty text gives no words
      // at all.
      for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find(' ', at), text.size());
        folded.words.push_back(text.substr(at, end - at));
      }
      // Sorting serves two steps: std::unique removes only neighbouring repeats, and
      // std::set_intersection needs sorted input. A word used twice in a question counts once.
      std::sort(folded.words.begin(), folded.words.end());
      folded.words.erase(std::unique(folded.words.begin(), folded.words.end()), folded.words.end());
      all.push_back(std::move(folded));
    }
  std::vector<DuplicatePair> pairs;
  for (size_t a = 0; a < all.size(); ++a)
    for (size_t b = a + 1; b < all.size(); ++b) {
      // Questions with the same exact key are exact duplicates and do not belong among the near
      // ones.
      if (all[a].answer != all[b].answer || all[a].exact == all[b].exact) continue;
      std::vector<std::string> shared;
      std::set_intersection(all[a].words.begin(), all[a].words.end(), all[b].words.begin(),
                            all[b].words.end(), std::back_inserter(shared));
      // The shared words are in both sets, so they are taken off once: 6 + 7 - 5 gives 8.
      size_t either = all[a].words.size() + all[b].words.size() - shared.size();
      // Whole numbers avoid rounding at the threshold: at three fifths, 3 of 5 gives 15 against 15
      // and stays, 3 of 6 gives 15 against 18 and goes. Two questions without words are passed
      // over first, as the score would divide by zero.
      if (either == 0 || kNearDenominator * shared.size() < kNearNumerator * either) continue;
      pairs.push_back({all[a].place, all[b].place, false, double(shared.size()) / double(either)});
    }
  return pairs;
}

TEST(DuplicateMeasure, TheJoinFindsExactlyThePairsOfComparingEveryTwoQuestions) {
  for (const RandomDoor& shape : kRandomDoors) {
    for (uint32_t seed : {1u, 2u}) {
      std::vector<std::vector<QuestionRecord>> files = MakeDoor(shape, seed);
      std::vector<DuplicatePair> expected = CompareEveryPair(files), found;
      // The expected list holds near pairs alone, so the exact ones are taken out before
      // comparing.
      for (const DuplicatePair& p : FindDuplicates(files, /*near=*/true))
        if (!p.exact) found.push_back(p);
      // A shape that yields few near pairs would prove little about the join.
      EXPECT_GT(expected.size(), 20u) << shape.name;
      // The loop below indexes both lists together, so it must not start with unequal sizes.
      ASSERT_EQ(found.size(), expected.size()) << shape.name << ", seed " << seed;
      for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(std::string(shape.name) + ", pair " + std::to_string(i));
        // Pairs are compared position by position, so order counts too: FindDuplicates must give
        // them by first question, then by second, as the nested loops do.
        EXPECT_EQ(found[i].first.file, expected[i].first.file);
        EXPECT_EQ(found[i].first.record, expected[i].first.record);
        EXPECT_EQ(found[i].second.file, expected[i].second.file);
        EXPECT_EQ(found[i].second.record, expected[i].second.record);
        EXPECT_DOUBLE_EQ(found[i].score, expected[i].score);
      }
    }
  }
}

TEST(QztoolDupes, ListsPairsAcrossFilesAndSaysByItsExitCode) {
  TempDir door;
  door.Write("QZDATA.DAT",
             PackQuestions({MakeQuestion(1, 1, "What is the capital of France?", "", "PARIS"),
                            MakeQuestion(2, 1, "Who wrote", "Hamlet?", "SHAKESPEARE")}));
  door.Write("UPLOAD.DAT",
             PackQuestions({MakeQuestion(1, 2, "Which city is the capital of France?", "", "PARIS"),
                            MakeQuestion(2, 2, "WHO WROTE HAMLET", "", "Shakespeare.")}));
  testing::ProgramRun run = Qztool(door, {"dupes"});
  // The exit code is 1 when pairs are listed, 0 when there are none and 2 when a named file is not
  // found, as the runs at the end show.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Each pair with its two questions and answers, so that no number must be looked up.
  EXPECT_EQ(run.out,
            "QZDATA.DAT record 2, UPLOAD.DAT record 2: exact 1.00\n"
            "  \"Who wrote Hamlet?\" SHAKESPEARE\n"
            "  \"WHO WROTE HAMLET\" Shakespeare.\n");
  // The France pair scores 5 of 8, or 0.625, printed as 0.62. It now comes first because pairs are
  // listed by place, not by kind or score.
  run = Qztool(door, {"dupes", "--near"});
  EXPECT_EQ(run.out,
            "QZDATA.DAT record 1, UPLOAD.DAT record 1: near 0.62\n"
            "  \"What is the capital of France?\" PARIS\n"
            "  \"Which city is the capital of France?\" PARIS\n"
            "QZDATA.DAT record 2, UPLOAD.DAT record 2: exact 1.00\n"
            "  \"Who wrote Hamlet?\" SHAKESPEARE\n"
            "  \"WHO WROTE HAMLET\" Shakespeare.\n");
  run = Qztool(door, {"dupes", "--near", "--json"});
  nlohmann::json json = nlohmann::json::parse(run.out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["file1"], "QZDATA.DAT");
  EXPECT_EQ(json[0]["record2"], 1);
  EXPECT_EQ(json[0]["kind"], "near");
  // The JSON score is rounded to two places like the printed one, not the full 0.625.
  EXPECT_EQ(json[0]["score"], 0.62);
  EXPECT_EQ(json[0]["text1"], "What is the capital of France?");
  EXPECT_EQ(json[0]["text2"], "Which city is the capital of France?");
  // Answers are given as stored, although they were compared without regard to capitals and the
  // full stop.
  EXPECT_EQ(json[1]["answer1"], "SHAKESPEARE");
  EXPECT_EQ(json[1]["answer2"], "Shakespeare.");

  // Stored bytes that are control codes reach the terminal escaped, as code page 437 glyphs.
  door.Write("UPLOAD.DAT",
             PackQuestions({MakeQuestion(1, 2, "Who wrote Hamlet?", "", "SHAKE\x1bSPEARE"),
                            MakeQuestion(2, 2, "Who wrote Hamlet?", "", "SHAKE\x1bSPEARE")}));
  // Naming a single file compares its records with each other; both are the same question here, so
  // the answer with the control byte gets printed.
  run = Qztool(door, {"dupes", "UPLOAD.DAT"});
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;

  // With only QZDATA.DAT named, UPLOAD.DAT is left out and the Hamlet question has no partner.
  run = Qztool(door, {"dupes", "QZDATA.DAT"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  run = Qztool(door, {"dupes", "NOFILE.DAT"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qztool: NOFILE.DAT: not found\n");
}

TEST(QztoolCheck, ReportsDuplicatesAndAnswersNotInCapitals) {
  TempDir door;
  door.Write("QZDATA.DAT", PackQuestions({MakeQuestion(1, 1, "Q one?", "", "ONE"),
                                          MakeQuestion(2, 1, "Q two?", "", "cr\x88pe")}));
  // Differs from the first question of QZDATA.DAT in capitals and the question mark, so it is
  // reported twice below: for its small letters and as a duplicate.
  door.Write("UPLOAD.DAT", PackQuestions({MakeQuestion(1, 1, "q ONE", "", "one")}));
  testing::ProgramRun run = Qztool(door, {"check"});
  EXPECT_EQ(run.exitCode, 1);
  // The byte 0x88 is ê in code page 437 and comes out as the UTF-8 bytes C3 AA.
  EXPECT_EQ(run.out,
            "QZDATA.DAT: record 2, Answer: \"cr\xC3\xAApe\" has small letters; the editor "
            "stores answers in capitals\n"
            "UPLOAD.DAT: record 1, Answer: \"one\" has small letters; the editor stores answers "
            "in capitals\n"
            "UPLOAD.DAT: record 1: the same question and answer as QZDATA.DAT record 1\n");
}

// A merge reads the uploads again when the game adds some during it: each pass starts the
// uploads' numbers and duplicates afresh, and the last one is reported.
TEST(UploadDuplicates, TheLastPassOverTheUploadsIsTheOneReported) {
  // Starts from the questions of QZDATA.DAT; each upload is then checked against those and against
  // the uploads kept earlier in the same pass.
  UploadDuplicates skipping({MakeQuestion(1, 1, "Q one?", "", "ONE")});
  const std::vector<QuestionRecord> uploads = {
      MakeQuestion(1, 1, "q one", "", "one"), MakeQuestion(2, 1, "Q two?", "", "TWO"),
      MakeQuestion(3, 1, "Q TWO", "", "TWO"), MakeQuestion(4, 1, "Q one!", "", "ONE")};
  // Skip returns true for an upload to be left out. Only index 1 stays: index 0 repeats the
  // question of QZDATA.DAT, and index 2 repeats the upload just kept.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(skipping.Skip(uploads[i]), i != 1) << i;
  skipping.PassEnded();
  const std::vector<std::string> first = {
      "UPLOAD.DAT record 1 left out, the same as QZDATA.DAT record 1: \"q one\" one",
      "UPLOAD.DAT record 3 left out, the same as UPLOAD.DAT record 2: \"Q TWO\" TWO"};
  EXPECT_EQ(skipping.LeftOut(), first);
  // The second pass reads all four uploads from the start. Had the first pass left its questions
  // behind, "Q two?" would now be taken for a duplicate of itself.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(skipping.Skip(uploads[i]), i != 1) << i;
  skipping.PassEnded();
  std::vector<std::string> second = first;
  second.push_back("UPLOAD.DAT record 4 left out, the same as QZDATA.DAT record 1: \"Q one!\" ONE");
  EXPECT_EQ(skipping.LeftOut(), second);
  // A look again that read no uploads (the player file changed) keeps the last pass.
  skipping.PassEnded();
  EXPECT_EQ(skipping.LeftOut(), second);
}

// Uploads that repeat a question of QZDATA.DAT or an earlier upload are left out, each
// named; questions that differ only in an operator are kept.
TEST(QztoolMerge, SkipDuplicatesLeavesThemInTheBackupAndNamesEach) {
  TempDir door;
  std::vector<QuestionRecord> regular = {MakeQuestion(1, 1, "What is 2+2?", "", "4"),
                                         MakeQuestion(2, 1, "Capital of Peru?", "", "LIMA")};
  // Uploads 1 and 3 repeat regular questions and 5 repeats upload 2. Upload 4 is a near match of
  // "What is 2+2?" and stays, since only exact duplicates are left out.
  std::vector<QuestionRecord> uploads = {MakeQuestion(1, 2, "what is 2 + 2", "", "4"),
                                         MakeQuestion(2, 2, "New one?", "", "YES"),
                                         MakeQuestion(3, 2, "CAPITAL OF PERU", "", "Lima"),
                                         MakeQuestion(4, 2, "What is 2 * 2?", "", "4"),
                                         MakeQuestion(5, 2, "new ONE", "", "yes"),
                                         MakeQuestion(6, 2, "What is 3 / 1?", "", "3"),
                                         MakeQuestion(7, 2, "What is 3 ^ 1?", "", "3")};
  door.Write("QZDATA.DAT", PackQuestions(regular));
  std::string uploadBytes = PackQuestions(uploads);
  door.Write("UPLOAD.DAT", uploadBytes);
  testing::ProgramRun run = Qztool(door, {"merge", "--skip-duplicates"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "Rewriting QZDATA.DAT.....Done.\n6 Records Written.\n4 uploads added to QZDATA.DAT.\n"
            "UPLOAD.DAT record 1 left out, the same as QZDATA.DAT record 1: \"what is 2 + 2\" 4\n"
            "UPLOAD.DAT record 3 left out, the same as QZDATA.DAT record 2: \"CAPITAL OF PERU\" "
            "Lima\n"
            "UPLOAD.DAT record 5 left out, the same as UPLOAD.DAT record 2: \"new ONE\" yes\n"
            "3 uploads left out as duplicates of questions in QZDATA.DAT or of earlier uploads; "
            "they are kept in UPLOAD.BAK.\n");
  std::vector<QuestionRecord> merged = testing::UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(merged.size(), 6u);
  // The kept uploads are numbered on from the two regular questions without gaps: uploads 2, 4, 6
  // and 7 become records 3, 4, 5 and 6.
  EXPECT_EQ(merged[2], MakeQuestion(3, 2, "New one?", "", "YES"));
  EXPECT_EQ(merged[3], MakeQuestion(4, 2, "What is 2 * 2?", "", "4"));
  EXPECT_EQ(merged[4], MakeQuestion(5, 2, "What is 3 / 1?", "", "3"));
  EXPECT_EQ(merged[5], MakeQuestion(6, 2, "What is 3 ^ 1?", "", "3"));
  // The backup is the upload file byte for byte, with the three duplicates in it, so leaving them
  // out of the merge loses nothing.
  EXPECT_EQ(door.Read("UPLOAD.BAK"), uploadBytes);
  EXPECT_FALSE(door.Exists("UPLOAD.DAT"));
}

}  // namespace
}  // namespace qz

// Duplicate questions: the same question brought in again, from a pack or an upload.
//
// Texts are compared folded: letters without regard to case (A-Z and the accented letters
// of code page 437 that have capitals), digits, the symbols that change what is asked
// (+ - * / ^ = < > %, each a word of its own, except "-" between two letters, which joins a
// word), and every run of other characters (spaces, punctuation, other symbols) read as one
// space between words. Question1 and Question2 are read as one text.
//
// Exact duplicates: the same folded question and the same folded answer. Of a group of
// exact duplicates, each later one is paired with the first.
//
// Near duplicates: the same folded answer, and questions whose sets of words are alike by
// Jaccard's measure, |A and B| / |A or B|, of at least 3/5 (kNearPercent), without being
// exact duplicates. "What is the capital of France?" and "Which city is the capital of
// France?" share 5 of 8 words: 0.62, a near duplicate when the answers agree.
//
// The search for near duplicates groups the questions by answer and, within a group, joins
// them by their rarest words (near_join.h), so that it never compares every pair, even where
// one answer is shared by tens of thousands of questions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "door/question_file.h"

namespace qz {

// The threshold of near duplicates, as a fraction kNearNumerator / kNearDenominator.
inline constexpr int kNearNumerator = 3;
inline constexpr int kNearDenominator = 5;

// A question: which of the files given, and its record number there (from 1).
struct QuestionPlace {
  size_t file = 0;
  int64_t record = 0;
};

struct DuplicatePair {
  QuestionPlace first;  // the earlier of the two, in the order the files were given
  QuestionPlace second;
  bool exact = false;
  double score = 1.0;  // the word similarity; 1 for exact duplicates
};

// A code page 437 text folded: lower-case words, each separated by one space.
std::string FoldText(std::string_view text);
// The folded question and answer, which exact duplicates share.
std::string ExactKey(const QuestionRecord& q);
// Jaccard's measure over the sets of folded words of two question texts (0 when both have
// none).
double WordSimilarity(std::string_view question1, std::string_view question2);

// Every duplicate pair in and across `files`, ordered by the first question, then the
// second; near pairs as well when `near`.
std::vector<DuplicatePair> FindDuplicates(const std::vector<std::vector<QuestionRecord>>& files,
                                          bool near);

// A question for a message: "question" ANSWER, in UTF-8, Question2 after Question1.
std::string QuotedQuestion(const QuestionRecord& q);

// What import --skip-duplicates leaves out, by merge's rule: a question of the input that
// exactly duplicates one already in the door's question files or an earlier one of the
// input.
class ImportDuplicates {
 public:
  void AddFile(const std::string& name, const std::vector<QuestionRecord>& records);
  // Where `q` was first seen ("QZDATA.DAT record 3", "line 7"), or "" when it is new; a
  // new question is remembered as at `place` of the input.
  std::string Find(const QuestionRecord& q, const std::string& place);

 private:
  std::vector<std::string> files_;
  struct Seen {
    int file;  // in files_, or -1: the input
    int64_t record;
    std::string place;  // in the input
  };
  std::unordered_map<std::string, Seen> seen_;
};

// What merge --skip-duplicates leaves out: an upload that exactly duplicates a question of
// "QZDATA.DAT" or an earlier upload, each named for the sysop by a line.
class UploadDuplicates {
 public:
  explicit UploadDuplicates(const std::vector<QuestionRecord>& regular);

  // Called for each upload in file order; true leaves it out.
  bool Skip(const QuestionRecord& q);
  // A pass over the uploads ended. The save reads them all again when the game added some
  // meanwhile, and the last pass is the one that counts.
  void PassEnded();
  // "UPLOAD.DAT record 3 left out, the same as QZDATA.DAT record 1: "question" ANSWER", one
  // for each upload that the last pass left out.
  const std::vector<std::string>& LeftOut() const { return lastPass_; }

 private:
  std::unordered_map<std::string, int64_t> regular_;  // key -> first record
  std::unordered_map<std::string, int64_t> uploads_;
  int64_t looked_ = 0;  // uploads of this pass
  std::vector<std::string> leftOut_, lastPass_;
};

}  // namespace qz

// Near duplicates found by a set-similarity join with prefix filtering.
//
// Every word is ranked by how few questions have it, and every question's set of words is
// kept rarest first. Two sets alike by at least 3/5 share so many words that each must have
// one of the other's among its first few: a question of n words needs only its first
// n - ceil(3n/5) + 1 to find every partner, and when questions are taken from the fewest
// words to the most, its first n - ceil(3n/4) + 1 are all that a later, larger partner can
// find it by. Only those few words are indexed, so a word that thousands of questions share
// is listed only for the few questions where it is among the rarest. The candidates found
// are then cut by what the positions of the shared word leave possible, and only the rest
// are compared in full. The pairs are exactly those of comparing every two questions of the
// same answer; the work stays near the number of real pairs even where one answer ("TRUE")
// is shared by tens of thousands of questions of common words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tool/question_dupes.h"

namespace qz {

class NearSearch {
 public:
  // A question in file order, with its question and answer folded (FoldText) and the number
  // that it shares with its exact duplicates and no other question.
  void Add(const QuestionPlace& place, std::string_view foldedQuestion,
           std::string_view foldedAnswer, size_t exactGroup);
  // Appends every near pair: the same answer, not exact duplicates, and words alike by at
  // least kNearNumerator / kNearDenominator.
  void Find(std::vector<DuplicatePair>& pairs);

 private:
  struct Question {
    QuestionPlace place;
    size_t exactGroup = 0;
    std::vector<uint32_t> words;  // distinct word ids, then their ranks ascending
  };
  struct Posting {
    uint32_t question;
    uint32_t position;  // of the word in the question's set
    uint32_t size;      // of the set, kept here to spare a look at the question
  };
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };

  void RankWords();
  void JoinGroup(std::vector<uint32_t> group, std::vector<DuplicatePair>& pairs);
  void Probe(uint32_t x, std::vector<DuplicatePair>& pairs);
  void Verify(uint32_t y, uint32_t x, std::vector<DuplicatePair>& pairs) const;

  std::unordered_map<std::string, uint32_t, WordHash, std::equal_to<>> ids_;
  std::vector<uint32_t> counts_;  // questions with each word
  std::unordered_map<std::string, uint32_t, WordHash, std::equal_to<>> groupOf_;
  std::vector<std::vector<uint32_t>> groups_;  // questions by answer, in file order
  std::vector<Question> questions_;
  // The join's working state, by word rank and by question.
  std::vector<std::vector<Posting>> index_;
  std::vector<size_t> start_;      // postings of questions too small for the one probing
  std::vector<int> overlap_;       // words shared so far with the question probing; -1: ruled out
  std::vector<uint32_t> touched_;  // questions whose overlap_ the probe set
};

}  // namespace qz

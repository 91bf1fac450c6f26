#include "tool/near_join.h"

#include <algorithm>

namespace qz {

namespace {

size_t CeilDiv(size_t num, size_t den) {
  return (num + den - 1) / den;
}

// shared / (a + b - shared) >= N / D holds when shared >= N (a + b) / (N + D).
size_t NeededOverlap(size_t a, size_t b) {
  return CeilDiv(size_t(kNearNumerator) * (a + b), size_t(kNearNumerator + kNearDenominator));
}

// A partner of a set of n words has at least ceil(N n / D) words, and shares that many.
size_t SmallestPartner(size_t n) {
  return CeilDiv(size_t(kNearNumerator) * n, size_t(kNearDenominator));
}

// Two sets of 2 words or more that pass share at least 2 (a set of 1 word passes only with
// another of 1). Their two rarest shared words are both among the first n - shared + 2 words
// of each, so each set is searched and indexed by one word more than one shared word would
// need, and a pair is compared in full only when those prefixes share 2 words: a pair that
// shares one common word, which is most pairs of an answer like "TRUE", is never compared.
size_t SharedInPrefixes(size_t n) {
  return n >= 2 ? 2 : 1;
}

// The words by which a set finds all its partners.
size_t ProbePrefix(size_t n) {
  return n - SmallestPartner(n) + SharedInPrefixes(n);
}

// The words by which a larger or equal set finds this one: they share at least
// 2N n / (N + D).
size_t IndexPrefix(size_t n) {
  return n - CeilDiv(2 * size_t(kNearNumerator) * n, size_t(kNearNumerator + kNearDenominator)) +
         SharedInPrefixes(n);
}

size_t SharedWords(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t shared = 0;
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] == b[j])
      ++shared, ++i, ++j;
    else if (a[i] < b[j])
      ++i;
    else
      ++j;
  }
  return shared;
}

bool Before(const QuestionPlace& a, const QuestionPlace& b) {
  return a.file != b.file ? a.file < b.file : a.record < b.record;
}

}  // namespace

void NearSearch::Add(const QuestionPlace& place, std::string_view foldedQuestion,
                     std::string_view foldedAnswer, size_t exactGroup) {
  Question q{place, exactGroup, {}};
  for (size_t start = 0; start < foldedQuestion.size();) {
    size_t end = std::min(foldedQuestion.find(' ', start), foldedQuestion.size());
    std::string_view word = foldedQuestion.substr(start, end - start);
    auto found = ids_.find(word);
    if (found == ids_.end()) {
      found = ids_.emplace(std::string(word), uint32_t(counts_.size())).first;
      counts_.push_back(0);
    }
    q.words.push_back(found->second);
    start = end + 1;
  }
  std::sort(q.words.begin(), q.words.end());
  q.words.erase(std::unique(q.words.begin(), q.words.end()), q.words.end());
  for (uint32_t w : q.words) ++counts_[w];
  auto group = groupOf_.find(foldedAnswer);
  if (group == groupOf_.end()) {
    group = groupOf_.emplace(std::string(foldedAnswer), uint32_t(groups_.size())).first;
    groups_.emplace_back();
  }
  groups_[group->second].push_back(uint32_t(questions_.size()));
  questions_.push_back(std::move(q));
}

void NearSearch::Find(std::vector<DuplicatePair>& pairs) {
  RankWords();
  index_.assign(counts_.size(), {});
  start_.assign(counts_.size(), 0);
  overlap_.assign(questions_.size(), 0);
  for (std::vector<uint32_t>& group : groups_)
    if (group.size() > 1) JoinGroup(std::move(group), pairs);
}

// Rarest first, so that the prefixes are the words few questions share.
void NearSearch::RankWords() {
  std::vector<uint32_t> order(counts_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    return counts_[a] != counts_[b] ? counts_[a] < counts_[b] : a < b;
  });
  std::vector<uint32_t> rank(counts_.size());
  for (size_t r = 0; r < order.size(); ++r) rank[order[r]] = uint32_t(r);
  for (Question& q : questions_) {
    for (uint32_t& w : q.words) w = rank[w];
    std::sort(q.words.begin(), q.words.end());
  }
}

void NearSearch::JoinGroup(std::vector<uint32_t> group, std::vector<DuplicatePair>& pairs) {
  // From the fewest words to the most, so that the index holds only the shorter prefixes.
  std::stable_sort(group.begin(), group.end(), [this](uint32_t a, uint32_t b) {
    return questions_[a].words.size() < questions_[b].words.size();
  });
  std::vector<uint32_t> used;  // words with postings, cleared for the next group
  for (uint32_t x : group) {
    const std::vector<uint32_t>& words = questions_[x].words;
    if (words.empty()) continue;  // no words are like nothing
    Probe(x, pairs);
    for (size_t k = 0; k < IndexPrefix(words.size()); ++k) {
      if (index_[words[k]].empty()) used.push_back(words[k]);
      index_[words[k]].push_back({x, uint32_t(k), uint32_t(words.size())});
    }
  }
  for (uint32_t w : used) index_[w].clear(), start_[w] = 0;
}

void NearSearch::Probe(uint32_t x, std::vector<DuplicatePair>& pairs) {
  const std::vector<uint32_t>& words = questions_[x].words;
  const size_t n = words.size(), least = SmallestPartner(n);
  for (size_t k = 0; k < ProbePrefix(n); ++k) {
    const std::vector<Posting>& postings = index_[words[k]];
    size_t& start = start_[words[k]];
    while (start < postings.size() && postings[start].size < least) ++start;
    for (size_t p = start; p < postings.size(); ++p) {
      const auto [y, j, m] = postings[p];
      int& seen = overlap_[y];
      if (seen < 0) continue;
      if (seen == 0) touched_.push_back(y);
      // The words shared so far are all rarer than this one, and at most the rest of the
      // shorter remainder can follow.
      const size_t most = size_t(seen) + 1 + std::min(n - k - 1, size_t(m - j - 1));
      seen = most < NeededOverlap(n, m) ? -1 : seen + 1;
    }
  }
  for (uint32_t y : touched_) {
    if (overlap_[y] >= int(SharedInPrefixes(n))) Verify(y, x, pairs);
    overlap_[y] = 0;
  }
  touched_.clear();
}

void NearSearch::Verify(uint32_t y, uint32_t x, std::vector<DuplicatePair>& pairs) const {
  const Question& a = questions_[y];
  const Question& b = questions_[x];
  if (a.exactGroup == b.exactGroup) return;  // listed as an exact pair
  const size_t shared = SharedWords(a.words, b.words);
  if (shared < NeededOverlap(a.words.size(), b.words.size())) return;
  const double score = double(shared) / double(a.words.size() + b.words.size() - shared);
  if (Before(a.place, b.place))
    pairs.push_back({a.place, b.place, false, score});
  else
    pairs.push_back({b.place, a.place, false, score});
}

}  // namespace qz

#include "tool/question_dupes.h"

#include <algorithm>
#include <unordered_map>

#include "common/cp437.h"
#include "door/door_files.h"

namespace qz {

namespace {

// The lower-case form of a letter or digit of code page 437, or 0 for what separates words.
uint8_t FoldChar(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
  if (c >= 'A' && c <= 'Z') return uint8_t(c + 32);
  switch (c) {  // the accented capitals of code page 437
    case 0x80:
      return 0x87;  // Ç
    case 0x8E:
      return 0x84;  // Ä
    case 0x8F:
      return 0x86;  // Å
    case 0x90:
      return 0x82;  // É
    case 0x92:
      return 0x91;  // Æ
    case 0x99:
      return 0x94;  // Ö
    case 0x9A:
      return 0x81;  // Ü
    case 0xA5:
      return 0xA4;  // Ñ
  }
  // The other accented letters, and the Greek letters and ß.
  if ((c >= 0x81 && c <= 0xA4) || (c >= 0xE0 && c <= 0xEE)) return c;
  return 0;
}

// Symbols that change what a question asks: "2 + 2" is not "2 * 2", nor "3 / 1" "3 ^ 1".
bool IsMeaningfulSymbol(char c) {
  return c != '\0' && std::string_view("+-*/^=<>%").find(c) != std::string_view::npos;
}

bool IsLetter(char c) {
  uint8_t folded = FoldChar(uint8_t(c));
  return folded != 0 && !(folded >= '0' && folded <= '9');
}

// A "-" between two letters joins a word ("Jean-Pierre", "X-ray") and is no minus sign.
bool IsHyphen(std::string_view text, size_t i) {
  return text[i] == '-' && i > 0 && i + 1 < text.size() && IsLetter(text[i - 1]) &&
         IsLetter(text[i + 1]);
}

std::string QuestionText(const QuestionRecord& q) {
  return std::string(q.question1.Text()) + " " + std::string(q.question2.Text());
}

std::vector<std::string_view> Words(std::string_view folded) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start < folded.size()) {
    size_t end = folded.find(' ', start);
    if (end == std::string_view::npos) end = folded.size();
    words.push_back(folded.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// One question as the near search sees it.
struct Candidate {
  QuestionPlace place;
  std::string exactKey;
  std::vector<int> words;  // distinct word ids, rarest first
};

// Shared words of two sets ordered the same way.
int Overlap(const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& rank) {
  int shared = 0;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++shared, ++i, ++j;
    } else if (rank[size_t(a[i])] < rank[size_t(b[j])]) {
      ++i;
    } else {
      ++j;
    }
  }
  return shared;
}

// How many of a set's rarest words a pair above the threshold must touch: with n words it
// shares at least ceil(3n/5) with the other, so it shares one of its first n - that + 1.
size_t PrefixLength(size_t n) {
  size_t least = (size_t(kNearNumerator) * n + kNearDenominator - 1) / kNearDenominator;
  return n - least + 1;
}

bool PassesThreshold(int shared, size_t a, size_t b) {
  size_t either = a + b - size_t(shared);
  return size_t(kNearDenominator) * size_t(shared) >= size_t(kNearNumerator) * either;
}

class NearSearch {
 public:
  void Add(const QuestionPlace& place, const QuestionRecord& q, const std::string& exactKey) {
    Candidate c{place, exactKey, {}};
    const std::string folded = FoldText(QuestionText(q));
    for (std::string_view word : Words(folded)) {
      auto [it, fresh] = ids_.try_emplace(std::string(word), int(counts_.size()));
      if (fresh) counts_.push_back(0);
      c.words.push_back(it->second);
    }
    std::sort(c.words.begin(), c.words.end());
    c.words.erase(std::unique(c.words.begin(), c.words.end()), c.words.end());
    for (int w : c.words) ++counts_[size_t(w)];
    auto [group, fresh] = groupOf_.try_emplace(FoldText(q.answer.Text()), groups_.size());
    if (fresh) groups_.emplace_back();
    groups_[group->second].push_back(candidates_.size());
    candidates_.push_back(std::move(c));
  }

  void Find(std::vector<DuplicatePair>& pairs) {
    RankWords();
    std::vector<size_t> seenBy(candidates_.size(), SIZE_MAX);
    for (const std::vector<size_t>& group : groups_) {
      if (group.size() < 2) continue;
      std::unordered_map<int, std::vector<size_t>> index;
      for (size_t x : group) {
        const Candidate& cx = candidates_[x];
        size_t prefix = PrefixLength(cx.words.size());
        for (size_t k = 0; k < prefix && k < cx.words.size(); ++k) {
          auto found = index.find(cx.words[k]);
          if (found == index.end()) continue;
          for (size_t y : found->second) {
            if (seenBy[y] == x) continue;
            seenBy[y] = x;
            Compare(y, x, pairs);
          }
        }
        for (size_t k = 0; k < prefix && k < cx.words.size(); ++k) index[cx.words[k]].push_back(x);
      }
    }
  }

 private:
  // Rarest first, so that the prefixes indexed are short lists.
  void RankWords() {
    std::vector<int> order(counts_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
      return counts_[size_t(a)] != counts_[size_t(b)] ? counts_[size_t(a)] < counts_[size_t(b)]
                                                      : a < b;
    });
    rank_.assign(counts_.size(), 0);
    for (size_t r = 0; r < order.size(); ++r) rank_[size_t(order[r])] = int(r);
    for (Candidate& c : candidates_)
      std::sort(c.words.begin(), c.words.end(),
                [this](int a, int b) { return rank_[size_t(a)] < rank_[size_t(b)]; });
  }

  void Compare(size_t y, size_t x, std::vector<DuplicatePair>& pairs) const {
    const Candidate& a = candidates_[y];
    const Candidate& b = candidates_[x];
    if (a.exactKey == b.exactKey) return;  // found as an exact pair
    size_t most = std::min(a.words.size(), b.words.size());
    if (!PassesThreshold(int(most), a.words.size(), b.words.size())) return;
    int shared = Overlap(a.words, b.words, rank_);
    if (!PassesThreshold(shared, a.words.size(), b.words.size())) return;
    double score = double(shared) / double(a.words.size() + b.words.size() - size_t(shared));
    pairs.push_back({a.place, b.place, false, score});
  }

  std::unordered_map<std::string, int> ids_;
  std::vector<int> counts_;  // questions with each word
  std::vector<int> rank_;
  std::unordered_map<std::string, size_t> groupOf_;
  std::vector<std::vector<size_t>> groups_;  // candidates by answer, in file order
  std::vector<Candidate> candidates_;
};

bool Before(const QuestionPlace& a, const QuestionPlace& b) {
  return a.file != b.file ? a.file < b.file : a.record < b.record;
}

}  // namespace

std::string FoldText(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  bool gap = false;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = FoldChar(uint8_t(text[i]));
    // Each symbol is a word of its own, so that "2+2" and "2 + 2" fold alike.
    bool symbol = c == 0 && IsMeaningfulSymbol(text[i]) && !IsHyphen(text, i);
    if (c == 0 && !symbol) {
      gap = !folded.empty();
      continue;
    }
    if (gap || (symbol && !folded.empty())) folded += ' ';
    folded += symbol ? text[i] : char(c);
    gap = symbol;
  }
  return folded;
}

std::string ExactKey(const QuestionRecord& q) {
  return FoldText(QuestionText(q)) + '\n' + FoldText(q.answer.Text());
}

double WordSimilarity(std::string_view question1, std::string_view question2) {
  std::string a = FoldText(question1), b = FoldText(question2);
  std::vector<std::string_view> wa = Words(a), wb = Words(b);
  std::sort(wa.begin(), wa.end());
  wa.erase(std::unique(wa.begin(), wa.end()), wa.end());
  std::sort(wb.begin(), wb.end());
  wb.erase(std::unique(wb.begin(), wb.end()), wb.end());
  std::vector<std::string_view> shared;
  std::set_intersection(wa.begin(), wa.end(), wb.begin(), wb.end(), std::back_inserter(shared));
  size_t either = wa.size() + wb.size() - shared.size();
  return either == 0 ? 0.0 : double(shared.size()) / double(either);
}

std::vector<DuplicatePair> FindDuplicates(const std::vector<std::vector<QuestionRecord>>& files,
                                          bool near) {
  std::vector<DuplicatePair> pairs;
  std::unordered_map<std::string, QuestionPlace> firstOf;
  NearSearch search;
  for (size_t f = 0; f < files.size(); ++f) {
    for (size_t i = 0; i < files[f].size(); ++i) {
      QuestionPlace place{f, int64_t(i + 1)};
      std::string key = ExactKey(files[f][i]);
      auto [first, fresh] = firstOf.try_emplace(key, place);
      if (!fresh) pairs.push_back({first->second, place, true, 1.0});
      if (near) search.Add(place, files[f][i], key);
    }
  }
  if (near) search.Find(pairs);
  std::sort(pairs.begin(), pairs.end(), [](const DuplicatePair& a, const DuplicatePair& b) {
    if (Before(a.first, b.first) || Before(b.first, a.first)) return Before(a.first, b.first);
    return Before(a.second, b.second);
  });
  return pairs;
}

UploadDuplicates::UploadDuplicates(const std::vector<QuestionRecord>& regular) {
  for (size_t i = 0; i < regular.size(); ++i)
    regular_.try_emplace(ExactKey(regular[i]), int64_t(i + 1));
}

bool UploadDuplicates::Skip(const QuestionRecord& q) {
  const int64_t record = ++looked_;
  std::string key = ExactKey(q);
  std::string duplicateOf;
  if (auto found = regular_.find(key); found != regular_.end())
    duplicateOf = std::string(kRegularFile) + " record " + std::to_string(found->second);
  else if (auto [first, fresh] = uploads_.try_emplace(std::move(key), record); !fresh)
    duplicateOf = std::string(kUploadFile) + " record " + std::to_string(first->second);
  if (duplicateOf.empty()) return false;
  std::string question = Cp437ToUtf8(q.question1.Text());
  if (!q.question2.Text().empty()) question += " " + Cp437ToUtf8(q.question2.Text());
  leftOut_.push_back(std::string(kUploadFile) + " record " + std::to_string(record) +
                     " left out, the same as " + duplicateOf + ": \"" + question + "\" " +
                     Cp437ToUtf8(q.answer.Text()));
  return true;
}

void UploadDuplicates::PassEnded() {
  // A look again that read no uploads (only the player file changed) keeps the last pass.
  if (looked_ == 0) return;
  lastPass_ = std::move(leftOut_);
  leftOut_.clear();
  uploads_.clear();
  looked_ = 0;
}

}  // namespace qz

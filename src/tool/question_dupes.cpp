/*
 * Decides when two questions are the same or nearly so. Text is folded to lower-case words with
 * single spaces between, and the folded question and answer together make the key for exact
 * matches. FindDuplicates pairs up the records of whole files and leaves near matches to
 * NearSearch. ImportDuplicates and UploadDuplicates take questions one at a time against the keys
 * met before, so their answers depend on the order of the calls.
 */
#include "tool/question_dupes.h"

#include <algorithm>
#include <unordered_map>

#include "door/door_files.h"
#include "platform/cp437.h"
#include "tool/near_join.h"

namespace qz {

namespace {

// The lower-case form of a letter or digit of code page 437, or 0 for what separates words.
uint8_t FoldChar(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
  if (c >= 'A' && c <= 'Z') return uint8_t(c + 32);
  // Must come before the range test below: 0x8E to 0x9A lie inside that range and would come back
  // unfolded, while 0x80 and 0xA5 lie outside it and would split words.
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

// Digits fold to themselves, so they are ruled out here; that keeps the "-" of "3-1" a minus sign.
bool IsLetter(char c) {
  uint8_t folded = FoldChar(uint8_t(c));
  return folded != 0 && !(folded >= '0' && folded <= '9');
}

// A "-" between two letters joins a word ("Jean-Pierre", "X-ray") and is no minus sign.
bool IsHyphen(std::string_view text, size_t i) {
  return text[i] == '-' && i > 0 && i + 1 < text.size() && IsLetter(text[i - 1]) &&
         IsLetter(text[i + 1]);
}

// The space keeps the last word of the first line apart from the first word of the second; folding
// drops it when either line is empty.
std::string QuestionText(const QuestionRecord& q) {
  return std::string(q.question1.Text()) + " " + std::string(q.question2.Text());
}

// The views point into `folded`, which must outlive them. Expects FoldText's single spaces, since
// a doubled one would yield an empty word.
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

bool Before(const QuestionPlace& a, const QuestionPlace& b) {
  return a.file != b.file ? a.file < b.file : a.record < b.record;
}

}  // namespace

// "What's 2+2?" becomes "what s 2 + 2". A separator only sets `gap`, and the space is written with
// the next character kept, so none ends up at either end or doubled.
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
    // A symbol leaves a gap behind it, so that whatever follows starts a new word.
    gap = symbol;
  }
  return folded;
}

// Folded text never holds a line feed, so the key shows without doubt where the question ends.
// FindDuplicates builds the same key from its parts.
std::string ExactKey(const QuestionRecord& q) {
  return FoldText(QuestionText(q)) + '\n' + FoldText(q.answer.Text());
}

// Shared distinct words over all distinct words: two sets of 6 words with 5 in common give 5 / 7,
// about 0.71. Repeated words count once, and two texts without words give 0.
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

// Each later copy is paired with the first one only: copies at records 1, 4 and 9 give 1-4 and
// 1-9, not 4-9.
std::vector<DuplicatePair> FindDuplicates(const std::vector<std::vector<QuestionRecord>>& files,
                                          bool near) {
  std::vector<DuplicatePair> pairs;
  struct First {
    QuestionPlace place;
    size_t group;
  };
  std::unordered_map<std::string, First> firstOf;
  NearSearch search;
  for (size_t f = 0; f < files.size(); ++f) {
    for (size_t i = 0; i < files[f].size(); ++i) {
      QuestionPlace place{f, int64_t(i + 1)};
      std::string question = FoldText(QuestionText(files[f][i]));
      std::string answer = FoldText(files[f][i].answer.Text());
      // The map's size before the insertion numbers a new group; a copy gets the group of its
      // first, by which NearSearch leaves out exact pairs.
      auto [first, fresh] =
          firstOf.try_emplace(question + '\n' + answer, First{place, firstOf.size()});
      if (!fresh) pairs.push_back({first->second.place, place, true, 1.0});
      if (near) search.Add(place, question, answer, first->second.group);
    }
  }
  if (near) search.Find(pairs);
  // Near pairs arrive after the exact ones and grouped by answer, so file order is restored here.
  std::sort(pairs.begin(), pairs.end(), [](const DuplicatePair& a, const DuplicatePair& b) {
    if (Before(a.first, b.first) || Before(b.first, a.first)) return Before(a.first, b.first);
    return Before(a.second, b.second);
  });
  return pairs;
}

std::string QuotedQuestion(const QuestionRecord& q) {
  std::string question = Cp437ToUtf8(q.question1.Text());
  if (!q.question2.Text().empty()) question += " " + Cp437ToUtf8(q.question2.Text());
  return "\"" + question + "\" " + Cp437ToUtf8(q.answer.Text());
}

void ImportDuplicates::AddFile(const std::string& name,
                               const std::vector<QuestionRecord>& records) {
  for (size_t i = 0; i < records.size(); ++i)
    seen_.try_emplace(ExactKey(records[i]), Seen{int(files_.size()), int64_t(i + 1), {}});
  // Added after the loop, which uses the size before it as this file's index.
  files_.push_back(name);
}

// Also remembers a new question under `place`, so a later repeat within the import is found; file
// -1 marks such entries.
std::string ImportDuplicates::Find(const QuestionRecord& q, const std::string& place) {
  auto [first, fresh] = seen_.try_emplace(ExactKey(q), Seen{-1, 0, place});
  if (fresh) return "";
  const Seen& seen = first->second;
  if (seen.file < 0) return seen.place;
  return files_[size_t(seen.file)] + " record " + std::to_string(seen.record);
}

UploadDuplicates::UploadDuplicates(const std::vector<QuestionRecord>& regular) {
  for (size_t i = 0; i < regular.size(); ++i)
    regular_.try_emplace(ExactKey(regular[i]), int64_t(i + 1));
}

bool UploadDuplicates::Skip(const QuestionRecord& q) {
  // Counts every upload, left out or not, so the number stays the record's position in the pass.
  const int64_t record = ++looked_;
  std::string key = ExactKey(q);
  std::string duplicateOf;
  if (auto found = regular_.find(key); found != regular_.end())
    duplicateOf = std::string(kRegularFile) + " record " + std::to_string(found->second);
  else if (auto [first, fresh] = uploads_.try_emplace(std::move(key), record); !fresh)
    duplicateOf = std::string(kUploadFile) + " record " + std::to_string(first->second);
  if (duplicateOf.empty()) return false;
  leftOut_.push_back(std::string(kUploadFile) + " record " + std::to_string(record) +
                     " left out, the same as " + duplicateOf + ": " + QuotedQuestion(q));
  return true;
}

void UploadDuplicates::PassEnded() {
  // A look again that read no uploads (only the player file changed) keeps the last pass.
  if (looked_ == 0) return;
  // The uploads' keys must go as well, or the next pass would find each upload a duplicate of
  // itself; the regular file's keys stay.
  lastPass_ = std::move(leftOut_);
  leftOut_.clear();
  uploads_.clear();
  looked_ = 0;
}

}  // namespace qz

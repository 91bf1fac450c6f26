#include "editor/search_matcher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QZ_WIDE_SCAN 1
#endif

#include "term/console.h"

namespace qz {

namespace {

constexpr size_t kBlock = 16;

// What one byte of the text matches in a field: byte b matches when (b | fold) == target.
// For a letter A-Z, fold is 0x20 and both cases match (no other byte ORs to a lower-case
// letter); anything else matches only itself.
struct ByteMatch {
  uint8_t fold;
  uint8_t target;
};

ByteMatch MatchFor(uint8_t upper) {
  if (upper >= 'A' && upper <= 'Z') return {0x20, uint8_t(upper | 0x20)};
  return {0, upper};
}

// Finds where one byte of the text may stand, sixteen positions at a time: bit i of a mask
// is set when byte i of the 16 at `p` matches.
#if defined(__SSE2__)
class BlockMatcher {
 public:
  explicit BlockMatcher(ByteMatch m)
      : fold_(_mm_set1_epi8(char(m.fold))), target_(_mm_set1_epi8(char(m.target))) {}
  uint32_t Mask(const uint8_t* p) const {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, fold_), target_)));
  }

 private:
  __m128i fold_;
  __m128i target_;
};
#else
class BlockMatcher {
 public:
  explicit BlockMatcher(ByteMatch m) : m_(m) {}
  uint32_t Mask(const uint8_t* p) const {
    uint32_t mask = 0;
    for (size_t i = 0; i < kBlock; ++i) mask |= uint32_t((p[i] | m_.fold) == m_.target) << i;
    return mask;
  }

 private:
  ByteMatch m_;
};
#endif

#if QZ_WIDE_SCAN
// How common a byte is in English questions and answers, most common highest: the space,
// then the letters by their usual frequency; digits, punctuation and the rest are rarer.
int Commonness(uint8_t upper) {
  static constexpr std::string_view kByFrequency = "ZQJXKVBPGYWFMCULDRHSNIOATE ";
  const size_t at = kByFrequency.find(char(upper));
  return at == std::string_view::npos ? 0 : int(at) + 1;
}

// A record's two question lines and answer looked at 32 bytes at a time, where the
// processor can.
//
// The three texts lie side by side at the record's end, so one run of blocks covers them
// all, with no loop per field and no branch on a field's length. A block marks each place
// where the text's two rarest bytes both stand as far on as they do in the text (as
// compared: either case for a letter), which few places in real text pass, so most records
// are done with one test of all the blocks; a place that passes is then put in its field and
// compared there in full, within that field's length. No block reads past the record: the
// last one is moved back to end with it, and a place seen twice is simply checked twice.
class WideRecordScan {
 public:
  // The text must have two bytes at least, and be no longer than a search may ask for.
  static bool Fits(std::string_view upper) {
    return upper.size() >= 2 && upper.size() <= kSearchTextCapacity;
  }
  static bool Available() { return __builtin_cpu_supports("avx2"); }

  explicit WideRecordScan(std::string_view upper) : upper_(upper) {
    for (size_t i = 0; i < upper.size(); ++i) {
      const ByteMatch m = MatchFor(uint8_t(upper[i]));
      folds_[i] = m.fold;
      targets_[i] = m.target;
    }
    ChooseRarestPair();
    const size_t lastBase = kQuestionRecordSize - upper.size() - (kWideBlock - 1);
    for (size_t i = 0; i < bases_.size(); ++i)
      bases_[i] = std::min(kOffsetQuestion1 + 1 + i * kWideBlock, lastBase);
  }

  __attribute__((target("avx2"))) bool FoundIn(const uint8_t* record) const {
    const Broadcast b = Broadcasts();
    // All blocks, then one test: in most records no place passes.
    const __m256i any = AnyPlace(record, b, std::make_index_sequence<kBlocks>());
    return !_mm256_testz_si256(any, any) && AnyPlaceMatches(record);
  }

 private:
  static constexpr size_t kWideBlock = 32;
  // Enough blocks to reach from the first question's first character to the record's end.
  static constexpr size_t kBlocks =
      (kQuestionRecordSize - kOffsetQuestion1 - 1 + kWideBlock - 1) / kWideBlock;

  // The blocks before the last two, and the longest text's last byte after them, lie inside
  // the record.
  static_assert(kOffsetQuestion1 + 1 + (kBlocks - 3) * kWideBlock + kSearchTextCapacity - 1 +
                    kWideBlock <=
                kQuestionRecordSize);

  struct Broadcast {
    __m256i aFold, aTarget, bFold, bTarget;
  };

  void ChooseRarestPair() {
    aOffset_ = RarestExcept(upper_.size());
    bOffset_ = RarestExcept(aOffset_);
    a_ = MatchFor(uint8_t(upper_[aOffset_]));
    b_ = MatchFor(uint8_t(upper_[bOffset_]));
  }

  // The position of the text's rarest byte but the one at `skip`; the first of equals.
  size_t RarestExcept(size_t skip) const {
    size_t rarest = upper_.size();
    for (size_t i = 0; i < upper_.size(); ++i)
      if (i != skip && (rarest == upper_.size() ||
                        Commonness(uint8_t(upper_[i])) < Commonness(uint8_t(upper_[rarest]))))
        rarest = i;
    return rarest;
  }

  __attribute__((target("avx2"))) Broadcast Broadcasts() const {
    return {_mm256_set1_epi8(char(a_.fold)), _mm256_set1_epi8(char(a_.target)),
            _mm256_set1_epi8(char(b_.fold)), _mm256_set1_epi8(char(b_.target))};
  }

  template <size_t... kBlock>
  __attribute__((target("avx2"))) __m256i AnyPlace(const uint8_t* record, const Broadcast& b,
                                                   std::index_sequence<kBlock...>) const {
    return (Places(record + Base(kBlock), b) | ...);
  }

  // Where block `i` starts. Those before the last two lie where every text fits after them.
  size_t Base(size_t i) const {
    return i + 2 < kBlocks ? kOffsetQuestion1 + 1 + i * kWideBlock : bases_[i];
  }

  // Byte i is 0xFF where a text starting at byte i of `p` would have both chosen bytes.
  __attribute__((target("avx2"))) __m256i Places(const uint8_t* p, const Broadcast& b) const {
    const __m256i as = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + aOffset_));
    const __m256i bs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + bOffset_));
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(as, b.aFold), b.aTarget),
                            _mm256_cmpeq_epi8(_mm256_or_si256(bs, b.bFold), b.bTarget));
  }

  // The places block by block, each checked in full. Out of line, so that the scan keeps its
  // registers.
  [[gnu::noinline]] __attribute__((target("avx2"))) bool AnyPlaceMatches(
      const uint8_t* record) const {
    const Broadcast b = Broadcasts();
    for (const size_t base : bases_)
      for (uint32_t mask = uint32_t(_mm256_movemask_epi8(Places(record + base, b))); mask != 0;
           mask &= mask - 1)
        if (MatchesInField(record, base + size_t(__builtin_ctz(mask)))) return true;
    return false;
  }

  // Whether the whole text starts at byte `at` of the record, inside one field's text.
  bool MatchesInField(const uint8_t* record, size_t at) const {
    const size_t field = at > kOffsetAnswer      ? kOffsetAnswer
                         : at > kOffsetQuestion2 ? kOffsetQuestion2
                                                 : kOffsetQuestion1;
    if (at <= field) return false;  // the length byte itself
    const size_t start = at - field - 1;
    const size_t length = std::min<size_t>(record[field], kQuestionTextCapacity);
    return start + upper_.size() <= length && SameTextAt(record, at);
  }

  // Compares the whole text, sixteen bytes at a time where they lie inside the record.
  bool SameTextAt(const uint8_t* record, size_t at) const {
    for (size_t k = 0; k < upper_.size(); k += kBlock) {
      const size_t n = std::min(kBlock, upper_.size() - k);
      const uint32_t wanted = (1u << n) - 1;
      uint32_t same = 0;
      if (at + k + kBlock <= kQuestionRecordSize) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + at + k));
        const __m128i fold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&folds_[k]));
        const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&targets_[k]));
        same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(chars, fold), target)));
      } else {
        for (size_t i = 0; i < n; ++i)
          same |= uint32_t((record[at + k + i] | folds_[k + i]) == targets_[k + i]) << i;
      }
      if ((same & wanted) != wanted) return false;
    }
    return true;
  }

  std::string_view upper_;
  // Each byte of the text as a ByteMatch, padded to whole blocks.
  std::array<uint8_t, kQuestionTextCapacity + kBlock> folds_{};
  std::array<uint8_t, kQuestionTextCapacity + kBlock> targets_{};
  size_t aOffset_ = 0;
  size_t bOffset_ = 1;
  ByteMatch a_{};
  ByteMatch b_{};
  std::array<size_t, kBlocks> bases_{};
};
#endif

// The text searched for, upper-cased, prepared once for a pass over every record: nothing
// is allocated, and start positions are found sixteen at a time by the text's first two
// bytes (the first in either case where it is a letter, exactly as compared; the second
// as a filter only) before any is compared in full.
class Needle {
 public:
  explicit Needle(std::string_view upper)
      : upper_(upper),
        first_(MatchFor(upper.empty() ? 0 : uint8_t(upper[0]))),
        second_(MatchFor(upper.size() > 1 ? uint8_t(upper[1]) : 0)),
        pair_(upper.size() > 1) {
#if QZ_WIDE_SCAN
    if (WideRecordScan::Fits(upper) && WideRecordScan::Available()) wide_.emplace(upper);
#endif
  }

  // True when the text occurs in the first `length` of the kQuestionTextCapacity bytes at
  // `chars`, ignoring the case of their letters a-z. Blocks are read from the field's own
  // storage while they fit in it; bytes past the text are never taken as a start.
  bool FoundIn(const uint8_t* chars, size_t length) const {
    if (upper_.size() > length) return false;
    if (upper_.empty()) return true;
    const size_t lastStart = length - upper_.size();
    uint8_t tail[2 * kBlock];
    for (size_t base = 0; base <= lastStart; base += kBlock) {
      // The second byte's block starts one further on: both must lie in the field.
      const uint8_t* block = chars + base;
      if (base + kBlock + 1 > kQuestionTextCapacity) {
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, block, kQuestionTextCapacity - base);
        block = tail;
      }
      uint32_t mask = first_.Mask(block);
      if (pair_) mask &= second_.Mask(block + 1);
      for (; mask != 0; mask &= mask - 1) {
        const size_t start = base + size_t(__builtin_ctz(mask));
        if (start > lastStart) return false;
        if (MatchesAt(chars, start)) return true;
      }
    }
    return false;
  }

  // `field` is a text field as stored in a record: a length byte, then the characters.
  bool FoundInField(const uint8_t* field) const {
    return FoundIn(field + 1, std::min<size_t>(field[0], kQuestionTextCapacity));
  }

  // True when the text occurs in a record's question or answer; `record` is its bytes as
  // stored.
  bool FoundInRecord(const uint8_t* record) const {
#if QZ_WIDE_SCAN
    if (wide_) return wide_->FoundIn(record);
#endif
    return FoundInField(record + kOffsetQuestion1) || FoundInField(record + kOffsetQuestion2) ||
           FoundInField(record + kOffsetAnswer);
  }

 private:
  // The first byte matched already.
  bool MatchesAt(const uint8_t* chars, size_t start) const {
    for (size_t i = 1; i < upper_.size(); ++i)
      if (UpCase(chars[start + i]) != uint8_t(upper_[i])) return false;
    return true;
  }

  std::string_view upper_;
  BlockMatcher first_;
  BlockMatcher second_;
  bool pair_;
#if QZ_WIDE_SCAN
  std::optional<WideRecordScan> wide_;
#endif
};

}  // namespace

bool ContainsText(const SearchText& upperText, const QuestionText& field) {
  return Needle(upperText.Text()).FoundIn(field.chars.data(), field.Length());
}

bool RecordContainsText(const SearchText& upperText, const uint8_t* record) {
  return Needle(upperText.Text()).FoundInRecord(record);
}

struct TextMatcher::Prepared {
  Needle needle;
};

TextMatcher::TextMatcher(const SearchText& upperText)
    : prepared_(new Prepared{Needle(upperText.Text())}) {}

TextMatcher::~TextMatcher() = default;

bool TextMatcher::FoundInRecord(const uint8_t* record) const {
  return prepared_->needle.FoundInRecord(record);
}

}  // namespace qz

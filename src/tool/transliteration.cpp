#include "tool/transliteration.h"

#include <unicode/parseerr.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "common/cp437.h"

namespace qz {

namespace {

// Latin-ASCII leaves symbols it has no letters for; these few are common in trivia.
constexpr const char* kRules =
    "\\u20AC > EUR; \\u2122 > TM; \\u2026 > '...'; ::Any-Latin; ::Latin-ASCII;";

bool HasCp437Form(char32_t cp) {
  return cp >= 0x20 && UnicodeToCp437(cp) >= 0;
}

}  // namespace

struct Transliteration::Icu {
  std::unique_ptr<icu::Transliterator> transliterator;
};

Transliteration::Transliteration() : icu_(std::make_unique<Icu>()) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  icu_->transliterator.reset(icu::Transliterator::createFromRules(
      "qz-cp437", icu::UnicodeString::fromUTF8(kRules), UTRANS_FORWARD, where, status));
  if (U_FAILURE(status)) icu_->transliterator.reset();
}

Transliteration::~Transliteration() = default;

bool Transliteration::Ready() const {
  return icu_->transliterator != nullptr;
}

bool Transliteration::Apply(std::string& utf8) const {
  if (!Ready()) return false;
  std::string out;
  bool changed = false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t length = int32_t(utf8.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 cp;
    U8_NEXT(bytes, i, length, cp);
    if (cp < 0 || HasCp437Form(char32_t(cp)) || cp < 0x20) {
      out.append(utf8, size_t(start), size_t(i - start));
      continue;
    }
    icu::UnicodeString one(cp);
    icu_->transliterator->transliterate(one);
    std::string replacement;
    one.toUTF8String(replacement);
    changed = changed || replacement != utf8.substr(size_t(start), size_t(i - start));
    out += replacement;
  }
  if (changed) utf8 = std::move(out);
  return changed;
}

}  // namespace qz

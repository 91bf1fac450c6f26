#include "tool/transliteration.h"

#include <unicode/parseerr.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "common/cp437.h"

namespace qz {

namespace {

// Latin-ASCII leaves symbols it has no letters for; these few are common in trivia. The
// second line are symbols that code page 437 draws only as control codes (• is BEL, ▲ is
// RS), which a caller's terminal would act on.
constexpr const char* kRules =
    "\\u20AC > EUR; \\u2122 > TM; \\u2026 > '...'; "
    "\\u2022 > '*'; \\u25CB > o; \\u25BA > '>'; \\u25C4 > '<'; \\u25B2 > '^'; \\u25BC > v; "
    "\\u2191 > '^'; \\u2193 > v; \\u25AC > '-'; "
    "::Any-Latin; ::Latin-ASCII;";

// A byte that code page 437 shows as this character and that is no control code.
bool HasCp437Form(char32_t cp) {
  int byte = UnicodeToCp437(cp);
  return cp >= 0x20 && byte >= 0x20 && byte != 0x7F;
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

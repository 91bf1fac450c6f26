#include "tool/transliteration.h"

#include <unicode/normalizer2.h>
#include <unicode/parseerr.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include "platform/cp437.h"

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

// Characters that show nothing and change nothing a caller reads: the soft hyphen (HTML's
// "&shy;"), zero-width spaces and joiners, direction marks and embeddings, the byte order
// mark. They are dropped.
bool IsInvisibleFormat(UChar32 cp) {
  return cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         cp == 0x2060 || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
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

namespace {

struct CodePoint {
  UChar32 cp;
  size_t start, length;
};

std::vector<CodePoint> CodePoints(const std::string& utf8) {
  std::vector<CodePoint> points;
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = int32_t(utf8.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 cp;
    U8_NEXT(bytes, i, length, cp);
    points.push_back({cp, size_t(start), size_t(i - start)});
  }
  return points;
}

// Kept as they are: bytes that are not UTF-8 and control characters, for the conversion
// after it to report, and what code page 437 shows.
bool Untouched(UChar32 cp) {
  return cp < 0x20 || HasCp437Form(char32_t(cp));
}

// In a word that is transliterated, a letter of another script than Latin goes with the
// others although code page 437 has it: "δ" and "α" of "Ελλάδα" are Greek, and "Ellaδα"
// would be neither Greek nor English.
bool StaysInWord(UChar32 cp) {
  if (cp < 0 || !Untouched(cp)) return cp < 0x20;
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(cp, &status);
  return U_FAILURE(status) || script == USCRIPT_LATIN || script == USCRIPT_COMMON ||
         script == USCRIPT_INHERITED;
}

}  // namespace

bool Transliteration::Apply(std::string& utf8) const {
  if (!Ready()) return false;
  const std::vector<CodePoint> points = CodePoints(utf8);
  std::string out;
  size_t i = 0;
  while (i < points.size()) {
    // One word: up to the next space, transliterated whole when any of it must be.
    size_t end = i;
    bool needed = false;
    while (end < points.size() && points[end].cp != ' ') needed |= !Untouched(points[end++].cp);
    if (end < points.size()) ++end;  // the space itself
    for (size_t k = i; k < end;) {
      if (!needed || StaysInWord(points[k].cp)) {
        out.append(utf8, points[k].start, points[k].length);
        ++k;
        continue;
      }
      icu::UnicodeString run;
      for (; k < end && !StaysInWord(points[k].cp); ++k) run.append(points[k].cp);
      icu_->transliterator->transliterate(run);
      run.toUTF8String(out);
    }
    i = end;
  }
  const bool changed = out != utf8;
  if (changed) utf8 = std::move(out);
  return changed;
}

void ComposeText(std::string& utf8) {
  // Plain ASCII, most of any pack, is composed already.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; })) return;
  const std::vector<CodePoint> points = CodePoints(utf8);
  // Bytes that are not UTF-8 are left for the conversion to name.
  for (const CodePoint& p : points)
    if (p.cp < 0) return;
  icu::UnicodeString text;
  for (const CodePoint& p : points)
    if (!IsInvisibleFormat(p.cp)) text.append(p.cp);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return;
  icu::UnicodeString composed = nfc->normalize(text, status);
  if (U_FAILURE(status)) return;
  utf8.clear();
  composed.toUTF8String(utf8);
}

}  // namespace qz

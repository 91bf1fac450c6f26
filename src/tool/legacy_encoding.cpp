#include "tool/legacy_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>

namespace qz {

bool Windows1252Table(LegacyTable& table) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("windows-1252", &status),
                                                               ucnv_close);
  if (U_FAILURE(status)) return false;
  for (size_t i = 0; i < table.size(); ++i) {
    const char byte = char(0x80 + i);
    UChar units[4];
    status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter.get(), units, 4, &byte, 1, &status);
    if (U_FAILURE(status)) return false;
    // The five bytes that Windows-1252 leaves undefined come out as a substitute, which the
    // import then refuses as a character code page 437 lacks.
    table[i].clear();
    icu::UnicodeString(units, length).toUTF8String(table[i]);
  }
  return true;
}

}  // namespace qz

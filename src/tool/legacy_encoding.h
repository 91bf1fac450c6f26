// Files that are not UTF-8: question packs saved by older editors in Latin-1 or, most often,
// Windows-1252 (Latin-1 with printable characters, "€" and curly quotes, where Latin-1 has
// C1 controls). ICU says what each byte is.
#pragma once

#include <array>
#include <string>

namespace qz {

// The UTF-8 of each byte 0x80-0xFF read as Windows-1252 (bytes below are ASCII as they
// are); false when ICU has no converter for it.
using LegacyTable = std::array<std::string, 128>;
bool Windows1252Table(LegacyTable& table);

}  // namespace qz

// A question read by an import reader made into a record as the editor would store it:
// the category resolved, a long question wrapped over the two lines, the answer in
// capitals, every text in code page 437 (transliterated first when asked).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "door/door_config.h"
#include "door/question_file.h"
#include "tool/import_formats.h"
#include "tool/transliteration.h"

namespace qz {

struct ImportSettings {
  std::string uploadedBy = "Sysop";  // UploadedBy and RealName where the file gives neither
  int fallbackCategory = 0;          // --category N for what names no category, or 0
  std::vector<std::pair<std::string, int>> categoryMap;  // --category-map: UTF-8 name, number
  CategoryNames doorNames;                               // the door's own, code page 437
  const Transliteration* transliteration = nullptr;      // --transliterate
};

// `raw` as a record (its Number left 0); false with the message in `error`. Each text that
// transliteration changed adds a line to `notes`.
bool ToRecord(const RawQuestion& raw, const ImportSettings& settings, QuestionRecord& q,
              std::vector<std::string>& notes, std::string& error);

// Trims and checks --uploaded-by once, before any question is read, and transliterates it
// when asked (a line in `notes` then says so): false with what is wrong in `error`.
bool SettleUploadedBy(ImportSettings& settings, std::vector<std::string>& notes,
                      std::string& error);

// A question text (code page 437) over two lines of at most `width` characters, broken at
// the last space that lets the first line fit; false when the text does not fit so.
bool WrapQuestion(const std::string& text, size_t width, std::string& line1, std::string& line2);

// A category cell: digits only, 1 to 16.
bool ParseCategoryCell(const std::string& cell, int& category);

// A two-column CSV of category names and numbers 1-16; a first row whose second cell is
// not a number is a header. False with "line N: ..." in `error`.
bool ReadCategoryMap(const std::string& path, std::vector<std::pair<std::string, int>>& map,
                     std::string& error);

}  // namespace qz

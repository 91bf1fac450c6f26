#include "tool/csv_cells.h"

namespace qz {

namespace {

bool StartsFormula(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@';
}

// Whether `text` is some "'" (possibly none) followed by a formula character.
bool QuotedFormula(std::string_view text) {
  size_t marks = text.find_first_not_of('\'');
  return marks != std::string_view::npos && StartsFormula(text[marks]);
}

}  // namespace

std::string ProtectCell(std::string_view text) {
  if (QuotedFormula(text)) return "'" + std::string(text);
  return std::string(text);
}

std::string UnprotectCell(std::string_view cell) {
  if (cell.starts_with('\'') && QuotedFormula(cell)) cell.remove_prefix(1);
  return std::string(cell);
}

}  // namespace qz

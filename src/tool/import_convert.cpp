/*
 * Turns one question, as a format's reader took it from the file, into the fixed fields of a
 * record, and reads the CSV that maps category names to numbers. ToRecord settles the category,
 * then takes each text through the same steps: composed, trimmed, transliterated when asked,
 * converted to code page 437, and only then measured against its field. The first problem ends the
 * work with one message naming the place, and nothing is cut to fit. The settings are shared by
 * all questions, so SettleUploadedBy and ReadCategoryMap must have filled them before the first
 * ToRecord.
 */
#include "tool/import_convert.h"

#include <csv.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/number_conversion.h"
#include "tool/csv_cells.h"
#include "tool/terminal_text.h"
#include "tool/text_stream.h"

namespace qz {

namespace {

// Only the space character counts: a tab at either end stays. A text of nothing but spaces becomes
// "".
std::string Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool SameName(std::string_view a, std::string_view b) {
  return EqualsIgnoreCase(Trimmed(a), Trimmed(b));
}

// The category a name stands for: the map's first, then the door's own names; 0 for none.
int CategoryByName(const std::string& name, const ImportSettings& settings) {
  // The map is searched in the order of its lines, so of two lines with the same name the earlier
  // one wins.
  for (const auto& [mapped, number] : settings.categoryMap)
    if (SameName(mapped, name)) return number;
  // The door's names are compared as code page 437 bytes, so the name is converted first. One that
  // cannot be converted matches none of them, which is no error here: the fallback category may
  // still serve.
  std::string bytes, problem;
  if (Utf8ToCp437Exact(name, bytes, problem) != 0) return 0;
  for (int n = 1; n <= kCategoryCount; ++n)
    if (!Trimmed(settings.doorNames[size_t(n)]).empty() &&
        SameName(settings.doorNames[size_t(n)], bytes))
      return n;
  return 0;
}

// A number in the category cell outranks the name, and the name outranks the fallback. A bad
// number is refused even when a fallback is set: with --category 3, the cell "17" is an error,
// while an unknown name gives category 3.
bool ResolveCategory(const RawQuestion& raw, const ImportSettings& settings, uint16_t& category,
                     std::string& error) {
  const std::string cell = Trimmed(raw.cells[kColCategory].value_or(""));
  const auto& name = raw.cells[kColCategoryName];
  int number = 0;
  if (!cell.empty()) {
    if (ParseCategoryCell(cell, number)) return category = uint16_t(number), true;
    error = Where(raw, kColCategory) + ": \"" + cell + "\" is not a category from 1 to 16";
    return false;
  }
  if (name && !Trimmed(*name).empty()) number = CategoryByName(*name, settings);
  if (number == 0) number = settings.fallbackCategory;
  if (number != 0) return category = uint16_t(number), true;
  if (name && !Trimmed(*name).empty())
    error = Where(raw, kColCategoryName) + ": no category is named \"" + *name +
            "\"; name it in a --category-map or give --category N";
  else
    error = Place(raw) + ": no category; give --category N";
  return false;
}

// A trimmed UTF-8 text as code page 437 bytes: "" or "character N: what is wrong". The game
// sends the texts to callers' terminals, where the glyphs of bytes 0-31 and 127 (• is BEL,
// ← is ESC, ♪ is CR) act as control codes: such a character is refused too.
std::string ToStoredBytes(const std::string& text, bool transliterating, std::string& bytes) {
  std::string problem;
  // 0 means that the whole text was converted; otherwise it is the character's number counted from
  // 1. The control byte found further down has an index from 0, hence the 1 added there.
  if (size_t at = Utf8ToCp437Exact(text, bytes, problem); at != 0) {
    // Most such files are what older editors save: say the way to read them.
    if (problem == "not valid UTF-8")
      problem += "; if the file is Latin-1 or Windows-1252, use --encoding latin1";
    return "character " + std::to_string(at) + ": " + problem;
  }
  size_t at = FindControlByte(bytes);
  if (at == std::string::npos) return "";
  // One byte for each character, so the byte's place is the character's.
  const auto byte = uint8_t(bytes[at]);
  return "character " + std::to_string(at + 1) + ": \"" + Cp437ToUtf8(std::string(1, char(byte))) +
         "\" would be byte " + std::to_string(byte) + " (" + ControlByteName(byte) +
         "), a control code on callers' terminals; " +
         (transliterating ? "it has no plain-text form, use another character"
                          : "use --transliterate or another character");
}

// Transliterated when asked, with a note of what changed.
void Transliterate(const ImportSettings& settings, const std::string& where, std::string& text,
                   std::vector<std::string>& notes) {
  if (!settings.transliteration) return;
  // Apply changes the text in place, so the note needs a copy of what it was. The note is made
  // before the conversion is known to succeed; AddImportedQuestion passes notes on only when
  // ToRecord returns true.
  std::string before = text;
  if (settings.transliteration->Apply(text))
    notes.push_back(where + ": \"" + before + "\" written as \"" + text + "\"");
}

// A trimmed text as code page 437 bytes, transliterated first when asked; `where` names it.
bool Convert(const std::string& where, std::string text, const ImportSettings& settings,
             std::string& bytes, std::vector<std::string>& notes, std::string& error) {
  Transliterate(settings, where, text, notes);
  std::string problem = ToStoredBytes(text, settings.transliteration != nullptr, bytes);
  if (problem.empty()) return true;
  error = where + ": " + problem;
  return false;
}

// One text cell as code page 437 bytes. Spaces at either end are a spreadsheet's or a
// typist's accident, never meant: they are trimmed, in every format.
bool TakeText(const RawQuestion& raw, int column, const std::string& fallback,
              const ImportSettings& settings, std::string& bytes, std::vector<std::string>& notes,
              std::string& error) {
  const auto& cell = raw.cells[size_t(column)];
  // The fallback stands in only for a cell that is absent. One that is present but empty stays
  // empty here.
  std::string text = cell ? *cell : fallback;
  // Composed first, so that an invisible character at either end leaves spaces to trim.
  ComposeText(text);
  text = Trimmed(text);
  if (cell && raw.formulaMarks) text = UnprotectCell(text);
  return Convert(Where(raw, column), text, settings, bytes, notes, error);
}

template <size_t N>
bool Fit(const RawQuestion& raw, int column, const std::string& bytes, CountedString<N>& field,
         std::string& error) {
  // One byte is one character in code page 437, so the size in bytes is also the count that the
  // message gives.
  if (bytes.size() > N) {
    error = Where(raw, column) + ": " + std::to_string(bytes.size()) +
            " characters, more than the " + std::to_string(N) + " the field holds";
    return false;
  }
  field.Set(bytes);
  return true;
}

// A question with no text, or an answer that is nothing, cannot be played; a blank filler
// row of a spreadsheet gives both.
bool RefuseEmpty(const RawQuestion& raw, int column, std::string_view bytes, std::string& error) {
  if (!bytes.empty()) return true;
  error = Where(raw, column) + ": empty";
  return false;
}

// Question1 and Question2; a long Question1 with no Question2 is wrapped over both.
bool TakeQuestionLines(const RawQuestion& raw, const ImportSettings& settings, QuestionRecord& q,
                       std::vector<std::string>& notes, std::string& error) {
  std::string first, second, choices;
  // Emptiness is tested before the prefix and the choices are joined on, since a question of
  // choices alone would otherwise pass.
  if (!TakeText(raw, kColQuestion1, "", settings, first, notes, error) ||
      !RefuseEmpty(raw, kColQuestion1, first, error) ||
      !TakeText(raw, kColQuestion2, "", settings, second, notes, error))
    return false;
  std::string list = raw.choices;
  ComposeText(list);
  if (!list.empty() && !Convert(Place(raw) + ", choices", list, settings, choices, notes, error))
    return false;
  // Both ASCII and code page 437 alike.
  first = raw.questionPrefix + first + (choices.empty() ? "" : " " + choices);
  // Wrapping needs the second line free. When the file gives a Question2, an overlong Question1
  // goes on to Fit and is refused there.
  if (first.size() > kQuestionTextCapacity && second.empty()) {
    std::string line1, line2;
    if (!WrapQuestion(first, kQuestionTextCapacity, line1, line2)) {
      error = Where(raw, kColQuestion1) + ": " + std::to_string(first.size()) +
              " characters do not fit in two lines of 76 broken between words" +
              (raw.choices.empty() ? "" : ", with its choices");
      return false;
    }
    first = line1;
    second = line2;
  }
  return Fit(raw, kColQuestion1, first, q.question1, error) &&
         Fit(raw, kColQuestion2, second, q.question2, error);
}

}  // namespace

bool SettleUploadedBy(ImportSettings& settings, std::vector<std::string>& notes,
                      std::string& error) {
  // The settled text goes back into the settings as UTF-8, because TakeText converts it again for
  // each question that falls back on it; the bytes made here serve only the check. The
  // transliteration must already be set when this is called.
  std::string& text = settings.uploadedBy;
  ComposeText(text);
  text = Trimmed(text);
  Transliterate(settings, "--uploaded-by", text, notes);
  std::string bytes;
  error = ToStoredBytes(text, settings.transliteration != nullptr, bytes);
  constexpr size_t kRoom = decltype(QuestionRecord::uploadedBy)::kCapacity;
  if (error.empty() && bytes.size() > kRoom)
    error = std::to_string(bytes.size()) + " characters, more than the " + std::to_string(kRoom) +
            " that UploadedBy holds";
  return error.empty();
}

bool ParseCategoryCell(const std::string& cell, int& category) {
  // Two digits at most, so std::stoi cannot overflow: "7" and "07" both give 7, "007" is refused.
  // A number out of range is still written to `category`, so it counts only when the result is
  // true.
  if (cell.empty() || cell.size() > 2 || !AllDigits(cell)) return false;
  category = std::stoi(cell);
  return IsValidCategory(category);
}

bool WrapQuestion(const std::string& text, size_t width, std::string& line1, std::string& line2) {
  if (text.size() <= width) {
    line1 = text;
    line2.clear();
    return true;
  }
  // The last space that leaves line1 within the width makes line2 as short as it can be, so if
  // that is too long no other break helps. The space may stand at index `width` itself, as it is
  // dropped. With width 76, 150 characters and a space at 74 give lines of 74 and 75; 160
  // characters with a space at 76 would leave 83 and fail.
  size_t space = text.rfind(' ', width);
  if (space == std::string::npos || space == 0 || text.size() - space - 1 > width) return false;
  line1 = text.substr(0, space);
  line2 = text.substr(space + 1);
  return true;
}

bool ToRecord(const RawQuestion& raw, const ImportSettings& settings, QuestionRecord& q,
              std::vector<std::string>& notes, std::string& error) {
  // Cleared first, so that nothing of an earlier question stays. After a false return the record
  // may be partly filled and must not be used.
  q = QuestionRecord{};
  std::string answer, uploadedBy, realName;
  if (!ResolveCategory(raw, settings, q.category, error) ||
      !TakeQuestionLines(raw, settings, q, notes, error) ||
      !TakeText(raw, kColAnswer, "", settings, answer, notes, error) ||
      !RefuseEmpty(raw, kColAnswer, answer, error) ||
      !TakeText(raw, kColUploadedBy, settings.uploadedBy, settings, uploadedBy, notes, error) ||
      !TakeText(raw, kColRealName, settings.uploadedBy, settings, realName, notes, error))
    return false;
  // Measured only after the change to capitals, so the check is on the bytes that are stored.
  return Fit(raw, kColAnswer, AnswerInCapitals(answer), q.answer, error) &&
         Fit(raw, kColUploadedBy, uploadedBy, q.uploadedBy, error) &&
         Fit(raw, kColRealName, realName, q.realName, error);
}

namespace {

// What the CSV callbacks share through their void pointer. `map` is the caller's own vector, so
// rows taken before an error remain in it.
struct MapReading {
  std::vector<std::pair<std::string, int>>& map;
  std::vector<std::string> row{};
  int line = 0;
  int rows = 0;
  std::string error{};
};

void OnMapField(void* field, size_t length, void* data) {
  auto& m = *static_cast<MapReading*>(data);
  // Three cells are enough to show that a row is not two columns wide; further ones are dropped.
  if (m.row.size() < 3) m.row.emplace_back(static_cast<char*>(field), length);
}

void OnMapRow(int, void* data) {
  auto& m = *static_cast<MapReading*>(data);
  std::vector<std::string> row = std::move(m.row);
  m.row.clear();
  // The parser goes on calling for the rest of a piece after an error, so later rows are ignored
  // and the first message stands.
  if (!m.error.empty()) return;
  // Only a first row can be a header, and only when its second cell is neither empty nor a number:
  // "Name,Number" is skipped, "Art,17" is reported as a bad category.
  bool header = ++m.rows == 1 && row.size() == 2 && !row[1].empty() && !AllDigits(row[1]);
  if (header) return;
  std::string where = "line " + std::to_string(m.line) + ": ";
  int number = 0;
  if (row.size() != 2)
    m.error = where + "two columns wanted, a name and a category number";
  else if (!ParseCategoryCell(row[1], number))
    m.error = where + "\"" + row[1] + "\" is not a category from 1 to 16";
  else
    m.map.emplace_back(row[0], number);
}

}  // namespace

bool ReadCategoryMap(const std::string& path, std::vector<std::pair<std::string, int>>& map,
                     std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    error = "cannot be read";
    return false;
  }
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    error = "out of memory";
    return false;
  }
  MapReading m{map};
  TextStream stream(file.get());
  std::string_view piece;
  while (m.error.empty() && stream.Next(piece)) {
    m.line = stream.Line();
    // csv_parse returns less than it was given when the text breaks the strict rules. The limit on
    // entry_pos keeps a quote that is never closed from gathering the rest of the file into one
    // cell.
    if (csv_parse(&parser, piece.data(), piece.size(), OnMapField, OnMapRow, &m) != piece.size() ||
        parser.entry_pos > kLongestCell)
      m.error = "line " + std::to_string(stream.Line()) + ": not CSV";
  }
  // This hands over a last row that has no line end, and fails when a quoted cell is still open.
  if (m.error.empty() && csv_fini(&parser, OnMapField, OnMapRow, &m) != 0)
    m.error = "line " + std::to_string(stream.Line()) + ": not CSV";
  csv_free(&parser);
  // A failed read ends the loop as the end of the file does; without this question a map cut short
  // could pass as whole.
  if (m.error.empty() && stream.Failed()) m.error = "read error";
  error = m.error;
  return error.empty();
}

}  // namespace qz

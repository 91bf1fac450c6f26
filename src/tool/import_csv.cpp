// The CSV and star readers of qztool import.
#include <csv.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "platform/number_conversion.h"
#include "tool/import_formats.h"

namespace qz {

namespace {

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// libcsv trims spaces and tabs around unquoted cells unless told that nothing is a space;
// a cell is kept as typed.
int NothingIsSpace(unsigned char) {
  return 0;
}

// Empty cells that a spreadsheet leaves at the end of a header row are no columns, but each
// takes a place: a few are kept.
constexpr size_t kMostKeptCells = size_t(kColumnCount) + 8;

// A column with no name: an empty cell at the end of the header, whose cells must be empty.
constexpr int kUnnamed = -1;

std::string_view TrimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A header cell's column: the names without regard to case or surrounding spaces, and
// "Question" for Question1, as a hand-made sheet names it.
int ColumnNamed(std::string_view cell) {
  cell = TrimSpaces(cell);
  if (EqualsIgnoreCase(std::string(cell), "Question")) return kColQuestion1;
  for (int c = 0; c < kColumnCount; ++c)
    if (EqualsIgnoreCase(std::string(cell), kColumnNames[size_t(c)])) return c;
  return kUnnamed;
}

struct CsvState {
  const FormatReading& reading;
  std::vector<std::string> fields{};
  size_t fieldCount = 0;  // fields past the most a row can have are counted, not kept
  int rowLine = 0;        // 0 between rows
  bool firstRow = true;
  bool header = false;
  bool exportHeader = false;    // the header is the export's: every column, in its order
  std::vector<int> columnOf{};  // cell index -> QuestionColumn, or kUnnamed
  size_t namedColumns = 0;      // the cells a row must have
  bool stop = false;
  std::string error{};  // a broken header
  int quoteLine = 0;    // where the open quoted cell began, or 0
};

void OnField(void* field, size_t length, void* data) {
  auto& s = *static_cast<CsvState*>(data);
  s.quoteLine = 0;
  if (s.fieldCount++ <= kMostKeptCells) s.fields.emplace_back(static_cast<char*>(field), length);
}

std::string LineColumn(int line, size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The first row: column names, or a first question in the export's order when it starts
// with a number (or nothing), as a file exported without its header does.
bool ReadHeader(CsvState& s) {
  s.columnOf.clear();
  if (s.fields.empty() || AllDigits(s.fields[0])) {
    for (int c = 0; c < kColumnCount; ++c) s.columnOf.push_back(c);
    s.namedColumns = size_t(kColumnCount);
    return false;
  }
  s.header = true;
  std::array<bool, kColumnCount> seen{};
  size_t named = s.fields.size();
  while (named > 0 && TrimSpaces(s.fields[named - 1]).empty()) --named;
  s.namedColumns = named;
  for (size_t i = 0; i < s.fields.size() && s.error.empty(); ++i) {
    const int column = i < named ? ColumnNamed(s.fields[i]) : kUnnamed;
    std::string where = LineColumn(s.rowLine, i + 1) + ": ";
    if (i >= named) {
      s.columnOf.push_back(kUnnamed);
    } else if (column == kUnnamed) {
      s.error = where + "unknown column \"" + s.fields[i] + "\"; the columns are Number, " +
                "Category, CategoryName, Question1, Question2, Answer, UploadedBy and RealName";
    } else if (seen[size_t(column)]) {
      s.error = where + "column " + kColumnNames[size_t(column)] + " named twice";
    } else {
      seen[size_t(column)] = true;
      s.columnOf.push_back(column);
    }
  }
  if (named > size_t(kColumnCount) && s.error.empty())
    s.error = "line " + std::to_string(s.rowLine) + ": more columns than the " +
              std::to_string(kColumnCount) + " there are";
  for (int need : {kColQuestion1, kColAnswer})
    if (s.error.empty() && !seen[size_t(need)])
      s.error = "line " + std::to_string(s.rowLine) + ": no column " + kColumnNames[size_t(need)];
  if (s.error.empty() && !seen[kColCategory] && !seen[kColCategoryName])
    s.error = "line " + std::to_string(s.rowLine) + ": no column Category or CategoryName";
  // The export's own names, not the leniency that a hand-made header is read with.
  s.exportHeader = s.columnOf.size() == size_t(kColumnCount);
  for (size_t i = 0; i < s.columnOf.size() && s.exportHeader; ++i)
    s.exportHeader = s.columnOf[i] == int(i) && EqualsIgnoreCase(s.fields[i], kColumnNames[i]);
  return true;
}

// A row as a question; a row with too few or too many cells is reported and skipped.
bool TakeRow(CsvState& s) {
  RawQuestion raw;
  raw.line = s.rowLine;
  raw.formulaMarks = s.exportHeader;
  raw.fromExport = s.exportHeader;
  const size_t columns = s.columnOf.size();
  if (s.fieldCount > columns) {
    std::string format = s.header ? "the " + std::to_string(columns) + " of the header"
                                  : "the " + std::to_string(columns) + " of the export format";
    return s.reading.rowError(LineColumn(s.rowLine, columns + 1) + ": more columns than " + format);
  }
  for (size_t i = 0; i < columns; ++i)
    if (s.columnOf[i] != kUnnamed) raw.columns[size_t(s.columnOf[i])] = int(i + 1);
  if (s.fieldCount < s.namedColumns)
    return s.reading.rowError(Where(raw, s.columnOf[s.fieldCount]) + ": missing");
  for (size_t i = 0; i < s.fieldCount; ++i) {
    if (s.columnOf[i] != kUnnamed)
      raw.cells[size_t(s.columnOf[i])] = std::move(s.fields[i]);
    else if (!TrimSpaces(s.fields[i]).empty())
      return s.reading.rowError(LineColumn(s.rowLine, i + 1) +
                                ": text in a column that the header does not name");
  }
  return s.reading.take(raw);
}

void OnRowEnd(int, void* data) {
  auto& s = *static_cast<CsvState*>(data);
  if (!s.stop) {
    bool wasFirst = std::exchange(s.firstRow, false);
    if (!(wasFirst && ReadHeader(s))) s.stop = !TakeRow(s);
    if (!s.error.empty()) s.stop = true;
  }
  s.fields.clear();
  s.fieldCount = 0;
  s.rowLine = 0;
}

// What libcsv's strict checking stopped at, said as what is wrong and where: `stopped` is
// the byte it refused.
std::string DescribeParseError(const csv_parser& parser, const CsvState& s, int line,
                               char stopped) {
  std::string where = LineColumn(line, s.fieldCount + 1) + ": ";
  if (csv_error(const_cast<csv_parser*>(&parser)) != CSV_EPARSE)
    return where + csv_strerror(csv_error(const_cast<csv_parser*>(&parser)));
  if (!parser.quoted)
    return where + "a quote inside a cell that does not begin with one; quote the whole cell " +
           "and double the quotes inside (\"say \"\"hi\"\"\")";
  std::string opened =
      s.quoteLine != 0 && s.quoteLine != line
          ? " (the cell's quote opened on line " + std::to_string(s.quoteLine) + ")"
          : "";
  return where + "text after the quote that closes the cell" + opened + ", \"" +
         std::string(1, stopped) + "\"; a quote inside a quoted cell is written twice (\"\")";
}

// The separator of a CSV by its first line: a comma, unless that line has none outside
// quotes and has semicolons or tabs, as spreadsheets write CSV where the comma is the
// decimal mark. Every file of real commas has one in its first line, which holds at least
// three columns.
char SeparatorOf(std::string_view firstLine) {
  size_t counts[3] = {};  // , ; tab
  bool quoted = false;
  for (char c : firstLine) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') ++counts[0];
    if (c == ';') ++counts[1];
    if (c == '\t') ++counts[2];
  }
  if (counts[0] != 0 || counts[1] + counts[2] == 0) return ',';
  return counts[1] >= counts[2] ? ';' : '\t';
}

}  // namespace

std::string Place(const RawQuestion& raw) {
  std::string place = "line " + std::to_string(raw.line);
  return raw.element.empty() ? place : place + ", " + raw.element;
}

std::string Where(const RawQuestion& raw, int column) {
  if (!raw.element.empty()) {
    const std::string& member = raw.members[size_t(column)];
    return Place(raw) + "." + (member.empty() ? kColumnNames[size_t(column)] : member);
  }
  std::string where = "line " + std::to_string(raw.line) + ", ";
  if (raw.columns[size_t(column)] == 0) return where + kColumnNames[size_t(column)];
  return where + "column " + std::to_string(raw.columns[size_t(column)]) + " (" +
         kColumnNames[size_t(column)] + ")";
}

bool ReadCsvQuestions(TextStream& stream, const FormatReading& reading, std::string& error) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    error = "out of memory";
    return false;
  }
  csv_set_space_func(&parser, NothingIsSpace);
  CsvState s{reading};
  std::string_view piece;
  bool first = true;
  while (!s.stop && error.empty() && stream.Next(piece)) {
    if (std::exchange(first, false)) csv_set_delim(&parser, SeparatorOf(piece));
    if (s.rowLine == 0 && !IsLineEnd(piece[0])) s.rowLine = stream.Line();
    size_t taken = csv_parse(&parser, piece.data(), piece.size(), OnField, OnRowEnd, &s);
    if (taken != piece.size()) {
      error = DescribeParseError(parser, s, stream.Line(), piece[taken]);
      break;
    }
    // A piece is at most a line, so an open quoted cell opened on this one or before.
    if (parser.quoted && s.quoteLine == 0) s.quoteLine = stream.Line();
    if (parser.entry_pos > kLongestCell)
      error = LineColumn(stream.Line(), s.fieldCount + 1) + ": a cell longer than " +
              std::to_string(kLongestCell) + " bytes";
  }
  if (!s.stop && error.empty() && csv_fini(&parser, OnField, OnRowEnd, &s) != 0)
    error =
        csv_error(&parser) == CSV_EPARSE && parser.quoted
            ? LineColumn(s.quoteLine, s.fieldCount + 1) +
                  ": a quote that opens a cell and is never closed; the file ends inside it"
            : LineColumn(stream.Line(), s.fieldCount + 1) + ": " + csv_strerror(csv_error(&parser));
  csv_free(&parser);
  if (error.empty()) error = s.error;
  return error.empty() && !s.stop;
}

namespace {

std::string TrimmedStar(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// One star line as a question; "" or what is missing. Chat trivia packs give other accepted
// answers as further "*" fields, and no rule tells those from a "*" inside the question:
// the first "*" divides, the first answer that is not empty is kept, and the line is marked
// for the sysop to look at.
std::string SplitStarLine(std::string_view text, RawQuestion& raw) {
  size_t star = text.find('*');
  if (star == std::string_view::npos) return "\"*\" between question and answer";
  raw.cells[kColQuestion1] = TrimmedStar(text.substr(0, star));
  raw.cells[kColAnswer] = "";
  std::string_view rest = text.substr(star + 1);
  raw.extraStars = rest.find('*') != std::string_view::npos;
  while (raw.cells[kColAnswer]->empty() && !rest.empty()) {
    size_t next = std::min(rest.find('*'), rest.size());
    raw.cells[kColAnswer] = TrimmedStar(rest.substr(0, next));
    rest.remove_prefix(std::min(next + 1, rest.size()));
  }
  if (raw.cells[kColQuestion1]->empty()) return "question";
  if (raw.cells[kColAnswer]->empty()) return "answer";
  return "";
}

}  // namespace

bool ReadStarQuestions(TextStream& stream, const FormatReading& reading, std::string& error) {
  std::string line;
  std::string_view piece;
  int lineNumber = 0;
  bool more = true;
  while (more) {
    more = stream.Next(piece);
    if (more && line.empty() && lineNumber == 0) lineNumber = stream.Line();
    bool ended = !more || IsLineEnd(piece.back());
    if (more) line.append(piece.substr(0, ended ? piece.find_first_of("\r\n") : piece.size()));
    if (line.size() > kLongestCell) {
      error = "line " + std::to_string(lineNumber) + ": longer than " +
              std::to_string(kLongestCell) + " bytes";
      return false;
    }
    if (!ended) continue;
    std::string text = TrimmedStar(line);
    int at = lineNumber;
    line.clear();
    lineNumber = 0;
    if (text.empty() || text[0] == '#') continue;
    RawQuestion raw;
    raw.line = at;
    if (std::string missing = SplitStarLine(text, raw); !missing.empty()) {
      if (!reading.rowError("line " + std::to_string(at) + ": no " + missing)) return false;
      continue;
    }
    if (!reading.take(raw)) return false;
  }
  return true;
}

}  // namespace qz

// The formats that qztool import reads, each as a stream of questions with the line each
// one starts on. A reader only takes the file apart; import_convert.h makes records of it.
//
//   csv      the export format, or any CSV whose first row names its columns
//   json     what export --format json writes: an array of objects keyed by column name
//   star     one question a line, "question*answer"; "#" comment lines and blank lines;
//            further "*" fields are other accepted answers, of which the first is kept
//   opentdb  the Open Trivia Database's answer: {"response_code":0,"results":[{...}]}
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "tool/question_columns.h"
#include "tool/text_stream.h"

namespace qz {

enum class ImportFormat { kCsv, kJson, kStar, kOpenTdb };

// One question as the file gives it: UTF-8 texts by column, nothing checked yet.
struct RawQuestion {
  int line = 0;  // where the question starts, from 1
  std::array<std::optional<std::string>, kColumnCount> cells;
  // CSV: the 1-based column of each cell, for messages; 0 where the format has no columns.
  std::array<int, kColumnCount> columns{};
  // A CSV under the export's own header: its texts carry the export's formula mark
  // (csv_cells.h). In any other file a leading "'" was typed and is text.
  bool formulaMarks = false;
  // Written by export: a CSV under its own header, or a JSON object of exactly its eight
  // members. Its answers are the door's own bytes, and one put in capitals is a change.
  bool fromExport = false;
  // Star: the line has more "*" than the one that divides; what the sysop must look at.
  bool extraStars = false;
  // OpenTDB: what goes before the question's text ("True or false: "), and the choices of a
  // multiple-choice question that follow it ("(Blue, Green, Red)"), both UTF-8. Kept apart
  // from the text so that a message's character count is the file's.
  std::string questionPrefix;
  std::string choices;
  // JSON: the question's place in the file ("[12]", "results[1233]"), since a file on one
  // line (as the Open Trivia Database sends it) has every question on line 1; and each
  // column's member as the file names it ("correct_answer"), where it has one.
  std::string element;
  std::array<std::string, kColumnCount> members{};
};

// "line L, column C (Name)" for CSV, "line L, results[N].member" for JSON, "line L, Name"
// for star.
std::string Where(const RawQuestion& raw, int column);
// The question itself: "line L", with its JSON element after it.
std::string Place(const RawQuestion& raw);

// What a reader hands its findings to.
struct FormatReading {
  // A question read; false stops the reading.
  std::function<bool(RawQuestion&)> take;
  // A question that cannot be read, skipped; false stops the reading.
  std::function<bool(const std::string&)> rowError;
};

// Each returns false when the file's structure is broken past reading on (the message is
// in `error`) or when `take` or `rowError` asked to stop (then `error` is empty).
bool ReadCsvQuestions(TextStream& stream, const FormatReading& reading, std::string& error);
bool ReadJsonQuestions(TextStream& stream, ImportFormat format, const FormatReading& reading,
                       std::string& error);
bool ReadStarQuestions(TextStream& stream, const FormatReading& reading, std::string& error);

// The longest cell, text or gap between two JSON tokens that a reader holds in memory; a
// file with a longer one is refused as soon as it is seen. Every field holds 76 characters,
// so no real question comes near it.
inline constexpr size_t kLongestCell = 64 * 1024;

}  // namespace qz

// The columns of a question as text, shared by export and import so that what one writes
// the other reads.
#pragma once

#include <array>

namespace qz {

enum QuestionColumn : int {
  kColNumber,
  kColCategory,
  kColCategoryName,
  kColQuestion1,
  kColQuestion2,
  kColAnswer,
  kColUploadedBy,
  kColRealName,
  kColumnCount,
};

inline constexpr std::array<const char*, kColumnCount> kColumnNames = {
    "Number",    "Category", "CategoryName", "Question1",
    "Question2", "Answer",   "UploadedBy",   "RealName"};

}  // namespace qz

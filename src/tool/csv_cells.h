// Text cells of the CSV export that a spreadsheet can open without running anything.
//
// A spreadsheet takes a cell that begins with "=", "+", "-" or "@" as a formula, and an
// uploader chooses the text of a question. Such a cell is written with one "'" in front,
// which spreadsheets show as a mark that the cell is text. So that the import can take the
// mark off again without ever taking a "'" that was typed, a cell that already begins with
// one or more "'" followed by one of those four characters gets one more "'" as well:
//
//   text as stored   cell written      text as stored   cell written
//   =SUM(A1)         '=SUM(A1)         'Tis             'Tis
//   '=x              ''=x              -                '-
//
// UnprotectCell(ProtectCell(t)) == t for every text t. A cell alone does not say whether
// it was written so ("'+' is ..." may be typed text), so the import unprotects only the
// cells of a CSV under the export's own header.
#pragma once

#include <string>
#include <string_view>

namespace qz {

std::string ProtectCell(std::string_view text);
std::string UnprotectCell(std::string_view cell);

}  // namespace qz

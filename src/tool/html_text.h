// Texts of the Open Trivia Database come HTML-encoded ("&quot;", "&#039;", "&eacute;").
#pragma once

#include <string>
#include <string_view>

namespace qz {

// `text` with its character references decoded to UTF-8: numeric ones ("&#233;",
// "&#xE9;") and the named ones of HTML 4 (Latin-1, the typographic quotes and dashes, "&euro;"
// and the like). A reference that names nothing known is kept as written.
std::string DecodeHtmlEntities(std::string_view text);

}  // namespace qz

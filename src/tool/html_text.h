// Texts of the Open Trivia Database come HTML-encoded ("&quot;", "&#039;", "&eacute;").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz {

// `text` with its character references decoded to UTF-8: numeric ones ("&#233;",
// "&#xE9;") and the named ones of HTML 4 (Latin-1, the typographic quotes and dashes, "&euro;"
// and the like). A reference that names nothing known is kept as written.
std::string DecodeHtmlEntities(std::string_view text);

// How the texts of an Open Trivia Database answer are encoded: the request's encode=
// parameter, which the answer does not name.
enum class OpenTdbEncoding { kHtml, kUrl3986, kBase64 };

// Told by a question's type and texts: under base64 the type is not a word ("bXVsdGlwbGU="
// is "multiple"); under url3986 every space is "%20", so texts none of which has a space and
// one of which has a "%" escape are taken as url3986.
OpenTdbEncoding EncodingOf(const std::string& type, const std::vector<std::string>& texts);
// `text` decoded in place; false when it is not of that encoding.
bool DecodeOpenTdbText(OpenTdbEncoding encoding, std::string& text);

}  // namespace qz

// Texts of the Open Trivia Database come HTML-encoded ("&quot;", "&#039;", "&eacute;").
#pragma once

#include <string>
#include <string_view>

namespace qz {

// `text` with its character references decoded to UTF-8: numeric ones ("&#233;",
// "&#xE9;") and the named ones of HTML 4 (Latin-1, the typographic quotes and dashes, "&euro;"
// and the like). A reference that names nothing known is kept as written.
std::string DecodeHtmlEntities(std::string_view text);

// How the texts of an Open Trivia Database answer are encoded: the request's encode=
// parameter, which the answer does not name.
enum class OpenTdbEncoding { kHtml, kUrl3986, kBase64 };

// Told by a question's type and text: under base64 the type is not a word ("bXVsdGlwbGU="
// is "multiple"); under url3986 a text has every space as "%20", so a question with "%" and
// no space is taken as one.
OpenTdbEncoding EncodingOf(const std::string& type, const std::string& question);
// `text` decoded in place; false when it is not of that encoding.
bool DecodeOpenTdbText(OpenTdbEncoding encoding, std::string& text);

}  // namespace qz

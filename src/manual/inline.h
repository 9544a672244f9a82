// Inline formatting of one block's text: code spans, bold and links.
#pragma once

#include <string>
#include <string_view>

namespace qv::manual {

// Escapes the text, then turns `code`, **bold** and [text](target) into HTML.
// Only targets beginning with "https://" or "#" become links; any other link
// stays as written. Code spans are kept literal.
std::string inlineMarkdown(std::string_view text);

}  // namespace qv::manual

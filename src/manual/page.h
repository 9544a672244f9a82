// The manual as one self-contained HTML page.
#pragma once

#include <string>
#include <string_view>

namespace qv::manual {

// The whole page: head with the inline style sheet, the header naming the
// version, the contents box (when there are chapters) and the rendered text.
std::string Page(std::string_view markdown, std::string_view version);

}  // namespace qv::manual

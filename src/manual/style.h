// The manual page's style sheet.
#pragma once

#include <string_view>

namespace qv::manual {

// Light and dark colour schemes follow the system's preference.
extern const std::string_view kStyleSheet;

}  // namespace qv::manual

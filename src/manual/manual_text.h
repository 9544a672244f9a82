// The product manual's Markdown, carried inside the program.
#pragma once

#include <string_view>

namespace qv::manual {

// The manual of this build; the same text for every installation of a version.
std::string_view Markdown();

}  // namespace qv::manual

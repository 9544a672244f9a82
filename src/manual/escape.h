// HTML escaping for text copied into the manual page.
#pragma once

#include <string>
#include <string_view>

namespace qv::manual {

// Replaces & ' < > and the double quote by their character references;
// nothing else changes.
std::string escapeHtml(std::string_view text);
void appendEscaped(std::string& out, std::string_view text);

}  // namespace qv::manual

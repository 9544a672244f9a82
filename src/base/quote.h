// Double-quoted text with escapes, the form error messages use to show a
// name or path unambiguously (control bytes and invalid UTF-8 escaped).
#pragma once

#include <string>
#include <string_view>

namespace qv {

std::string quote(std::string_view s);

}  // namespace qv

// The one pattern every server name follows wherever it comes in (pairing
// codes, an agent's answers, requests of the pages): lower-case letters,
// digits, ".", "_" and "-", at most 63 characters, starting with a letter or
// a digit. Such a name is safe in a path segment, a file name, a log line and
// a shell word, and never needs escaping in markup.
#pragma once

#include <string_view>

namespace qv {

inline constexpr std::size_t kMaxServerName = 63;

bool validServerName(std::string_view name);

}  // namespace qv

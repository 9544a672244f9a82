// The URL of a call to an agent's control API: "https://" + server name +
// "/control/v1/api/v1" + path. The name only labels the connection pool and
// the Host header; it is never resolved.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace qv::console {

inline constexpr std::string_view kAgentApiPrefix = "/control/v1/api/v1";

// Builds the URL. Bytes a request line cannot carry (blanks, quotes, angle
// brackets, non-ASCII, ...) are percent-escaped; valid %XX escapes stay as
// written. Errors, for a URL that cannot be formed:
//   parse "<url>": net/url: invalid control character in URL
//   parse "<url>": invalid URL escape "%zz"
Result<std::string> agentUrl(std::string_view name, std::string_view path);

}  // namespace qv::console

/*
 * Forms the URL of an agent call in two passes: the first refuses control characters anywhere in
 * the unescaped URL, the second checks and escapes the path byte by byte. The server name is
 * copied in without escaping.
 */
#include "console/agent_url.h"

#include <cctype>

#include "base/percent.h"

namespace qv::console {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Bytes that may stand as they are in a request target's path and query.
bool keepsAsIs(unsigned char c) {
  if (isUnreserved(c)) return true;
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    // '%' may stay because agentUrl has already checked the escape it starts; escaping it again
    // would turn "%41" into "%2541".
    case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/': case '?': case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace

Result<std::string> agentUrl(std::string_view name, std::string_view path) {
  std::string raw = "https://" + std::string(name) + std::string(kAgentApiPrefix) + std::string(path);
  for (unsigned char c : raw)
    if (c < 0x20 || c == 0x7f) return fail("parse \"" + raw + "\": net/url: invalid control character in URL");

  std::string out = "https://" + std::string(name) + std::string(kAgentApiPrefix);
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '%') {
      // Both hex digits must lie inside the path: "%4" has size 2, so i + 2 reaches the end and
      // the escape is refused.
      if (i + 2 >= path.size() || !isHex(path[i + 1]) || !isHex(path[i + 2])) {
        std::string bad(path.substr(i, 3));
        return fail("parse \"" + raw + "\": invalid URL escape \"" + bad + "\"");
      }
    }
    if (keepsAsIs(c))
      out += static_cast<char>(c);
    else
      appendPercent(out, c);
  }
  return out;
}

}  // namespace qv::console

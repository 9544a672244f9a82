/*
 * Builds the upgrade request as one string, with the target as its only variable part.
 */
#include "control/relay_request.h"

#include "base/percent.h"

namespace qv::control {

std::string queryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, so bytes from 0x80 up do not turn negative. For example, "a b:1" becomes "a+b%3A1".
  for (unsigned char c : text) {
    if (isUnreserved(c))
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      appendPercent(out, c);
  }
  return out;
}

std::string relayRequest(std::string_view target) {
  return "GET /control/v1/connect?target=" + queryEscape(target) +
         " HTTP/1.1\r\n"
         "Host: quorvantis\r\n"
         "Connection: Upgrade\r\n"
         "Upgrade: quorvantis-relay\r\n"
         "\r\n";
}

}  // namespace qv::control

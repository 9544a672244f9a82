// The bytes of the relay upgrade request, sent in one write after TLS with
// the relay is up.
#pragma once

#include <string>
#include <string_view>

namespace qv::control {

// Escapes text for a URL query component: ASCII letters, digits and "-_.~"
// stay, a blank becomes "+", every other byte "%XX" (upper-case hex).
std::string queryEscape(std::string_view text);

// "GET /control/v1/connect?target=<escaped> HTTP/1.1" with the fixed Host,
// Connection and Upgrade headers, CR LF line ends, and the empty line.
std::string relayRequest(std::string_view target);

}  // namespace qv::control

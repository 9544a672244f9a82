// The UDP endpoint of a peer in the form the device takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qv::tunnel {

// A literal ip:port comes back in canonical form (IPv6 in square brackets);
// a host name with a port is looked up over IPv4 only and comes back as
// dotted-address:port. Lookup errors read "lookup HOST: reason".
Result<std::string> resolveEndpoint(std::string_view text);

// The canonical form of a literal ip:port (IPv6 in square brackets), or
// nothing when the text is not one. Never looks anything up.
std::optional<std::string> literalEndpoint(std::string_view text);

}  // namespace qv::tunnel

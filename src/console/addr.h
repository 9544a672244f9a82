// Listen and peer addresses as the console judges and shows them.
#pragma once

#include <string>
#include <string_view>

namespace qv::console {

// Whether host:port names the local machine by loopback ("localhost",
// 127.0.0.0/8 also IPv4-mapped, ::1). Host names other than "localhost" and
// an empty host are not loopback.
bool isLoopback(std::string_view addr);
// The same judgement for a bare host (no port).
bool isLoopbackHost(std::string_view host);
// The form of a listen address shown to the user: 127.0.0.1 and ::1 become localhost.
std::string displayAddr(std::string_view addr);
// Whether an HTTP Host header (host or host:port) names this machine by loopback.
bool isLoopbackHostHeader(std::string_view hostHeader);

}  // namespace qv::console

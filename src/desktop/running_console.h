// Finds a console of this product already serving on this machine.
#pragma once

#include <chrono>
#include <string>

namespace qv::desktop {

// Where a console listens by default, and how long the probe may take.
inline constexpr const char* kProbeAddress = "127.0.0.1:8480";
inline constexpr std::chrono::milliseconds kProbeLimit{800};

// Asks GET /console/api/state at address (host:port). When the answer is a
// JSON object whose "product" is "Quorvantis", returns
// "http://localhost:<port>/"; otherwise (no answer in time, refused, not
// JSON, another product) returns empty.
std::string runningConsole(const std::string& address, std::chrono::milliseconds limit = kProbeLimit);

}  // namespace qv::desktop

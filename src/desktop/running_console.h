// Finds a console of this product already serving on this machine.
#pragma once

#include <chrono>
#include <string>

namespace qv::desktop {

// Where a console listens by default, and how long the probe may take.
inline constexpr const char* kProbeAddress = "127.0.0.1:8480";
inline constexpr std::chrono::milliseconds kProbeLimit{800};

// Asks GET /console/api/state at address (host:port) with a fresh nonce.
// When the answer is a JSON object whose "product" is "Quorvantis" and whose
// "probe" proves probeKey for this nonce and address (console/probe_proof.h),
// returns "http://localhost:<port>/"; otherwise (no key, no answer in time,
// refused, not JSON, another product, a console of another user or state
// directory, or a program that only says it is one) returns empty.
std::string runningConsole(const std::string& address, const std::string& probeKey,
                           std::chrono::milliseconds limit = kProbeLimit);

}  // namespace qv::desktop

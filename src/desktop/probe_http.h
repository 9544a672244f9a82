// A tiny blocking HTTP/1.1 client for one GET on the loopback with a
// whole-request time limit; used to ask whether a console already runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qv::desktop {

struct ProbeResponse {
  int status = 0;
  std::string body;
};

// Largest response head and body the probe accepts.
inline constexpr size_t kProbeMaxHead = 64 * 1024;
inline constexpr size_t kProbeMaxBody = 1024 * 1024;

// Parses a response from the bytes received so far. eof tells that no more
// will come. nullopt: more bytes are needed. An error: the bytes are not an
// HTTP/1.x response (or it is cut short, or too large).
Result<std::optional<ProbeResponse>> parseProbeResponse(std::string_view data, bool eof);

// GET path from host:port ("Connection: close"), all within limit.
// extraHeaders: further header lines, each ending in "\r\n".
Result<ProbeResponse> probeGet(const std::string& hostPort, const std::string& path,
                               std::chrono::milliseconds limit, std::string_view extraHeaders = {});

}  // namespace qv::desktop

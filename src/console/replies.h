// JSON replies of the console API.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "net/http.h"

namespace qv::console {

// The console's content policy, on every response: scripts only from its own
// origin, no inline scripts, never inside a frame.
inline constexpr std::string_view kSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'";

// Content type application/json, the status, then the value and a line break.
void writeJSON(ResponseWriter& w, int status, const json::value& v);
// {"error": message}
void writeErr(ResponseWriter& w, int status, std::string_view message);
// {"ok": true} with 200
void writeOK(ResponseWriter& w);
// The short form of an error from calling a server: "timed out" for time-outs,
// else the error inside the HTTP client's request error, else the error's text.
std::string shortErr(const Error& e);

// Reads a JSON object from at most the first limit bytes of the body.
Task<std::optional<json::object>> readJSONObject(HttpRequest& r, std::size_t limit);
// A text member: absent or null gives "", a string its value; other types fail.
bool textMember(const json::object& o, std::string_view key, std::string& out);

}  // namespace qv::console

// Requests that a browser sends for a page of another origin. Cookies ignore
// ports, so a page of any other local program (http://localhost:PORT) sends
// the console's session cookie along; what the browser says about the
// request's origin is what tells such requests apart.
#pragma once

#include <string_view>

#include "net/http.h"

namespace qv::console {

// Whether the browser marked the request as made by another origin's page:
// "Sec-Fetch-Site" other than "same-origin" or "none" (typed by the user),
// or an "Origin" that is not this console's own (scheme and Host). Requests
// without those headers (programs, older browsers) are not marked.
bool fromAnotherOrigin(const HttpRequest& r);

// The console's API ("/console/api/…") and the dashboards' ("/s/{name}/api/…").
bool isApiPath(std::string_view path);

}  // namespace qv::console

/*
 * Decides from the request's headers whether a browser sent it for a foreign page, and from its
 * path whether it addresses an API.
 */
#include "console/cross_origin.h"

namespace qv::console {

bool fromAnotherOrigin(const HttpRequest& r) {
  if (r.headers.has("Sec-Fetch-Site")) {
    std::string site = r.headers.get("Sec-Fetch-Site");
    if (!equalFold(site, "same-origin") && !equalFold(site, "none")) return true;
  }
  if (r.headers.has("Origin")) {
    std::string own = std::string(r.tls ? "https://" : "http://") + r.headers.get("Host");
    if (!equalFold(r.headers.get("Origin"), own)) return true;
  }
  return false;
}

bool isApiPath(std::string_view path) {
  if (path.starts_with("/console/api/")) return true;
  if (!path.starts_with("/s/")) return false;
  // The search starts behind "/s/": in "/s/web1/api/x" it finds index 7, leaving "/api/x".
  auto slash = path.find('/', 3);
  return slash != std::string_view::npos && path.substr(slash).starts_with("/api/");
}

}  // namespace qv::console

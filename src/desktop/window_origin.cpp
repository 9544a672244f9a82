/*
 * Decides by origin whether a navigation stays in the window. originOf reduces an address to one
 * normal text form, which lets decideNavigation compare origins as plain strings; consoleOrigin
 * must therefore come from originOf as well, or be empty.
 */
#include "desktop/window_origin.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cctype>

namespace qv::desktop {

std::string originOf(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return {};
  boost::urls::url u(*parsed);
  u.normalize_scheme();
  const bool https = u.scheme() == "https";
  if (!https && u.scheme() != "http") return {};
  if (!u.has_authority() || u.encoded_host().empty()) return {};
  std::string host(u.encoded_host());
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string origin = std::string(u.scheme()) + "://" + host;
  // On https, port "0443" is trimmed to "443" and then dropped as the default, while "8080" is
  // kept.
  if (u.has_port() && !u.port().empty()) {
    std::string_view port = u.port();
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    if (port != (https ? "443" : "80")) origin += ":" + std::string(port);
  }
  return origin;
}

Navigation decideNavigation(std::string_view url, std::string_view consoleOrigin) {
  if (url == "about:blank" || url == "about:srcdoc") return Navigation::Allow;
  if (url.size() > 5 && (url.substr(0, 5) == "blob:" || url.substr(0, 5) == "BLOB:")) {
    std::string inner = originOf(url.substr(5));
    // The emptiness test matters while consoleOrigin is empty: an inner address without an origin
    // would otherwise compare equal and be allowed.
    return !inner.empty() && inner == consoleOrigin ? Navigation::Allow : Navigation::Refuse;
  }
  std::string origin = originOf(url);
  if (origin.empty()) return Navigation::Refuse;
  if (!consoleOrigin.empty() && origin == consoleOrigin) return Navigation::Allow;
  return Navigation::OpenOutside;
}

}  // namespace qv::desktop

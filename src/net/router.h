// Request routing by method-and-path patterns:
//   "GET /console/api/state", "DELETE /console/api/servers/{name}", "/s/{name}/"
// "{name}" matches one path segment; a pattern ending in "/" matches its whole
// subtree; the most specific matching pattern wins; GET also answers HEAD.
// Unclean paths ("//", ".", "..") are redirected (301) to their clean form,
// and a path that lacks only the final "/" of a subtree pattern is
// redirected (301) to the path with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace qv {

class Router {
 public:
  // Registers a pattern; a malformed pattern is a programming error (throws).
  void handle(std::string_view pattern, Handler h);
  // Serves one request (the routing itself; answers 404 when nothing matches).
  Task<void> serve(ResponseWriter& w, HttpRequest& r) const;
  // The handler for the request, or null; sets pathValues, or redirectTo.
  const Handler* match(HttpRequest& r, std::string& redirectTo) const;

 private:
  struct Segment {
    std::string text;
    bool wildcard = false;
  };
  struct Route {
    std::string method;  // "" for any
    std::vector<Segment> segs;
    bool subtree = false;
    Handler handler;
  };
  static bool matchPath(const Route& rt, const std::vector<std::string>& segs, bool trailingSlash,
                        std::map<std::string, std::string>* values, bool* exact);
  static bool moreSpecific(const Route& a, const Route& b);
  const Route* best(const std::string& method, const std::string& path,
                    std::map<std::string, std::string>* values, bool* exact) const;

  std::vector<Route> routes_;
};

// Go-style path cleaning: "/" prefix, no "//", "." or "..", trailing "/" kept.
std::string cleanPath(std::string_view p);
// Percent-decodes a path; false when an escape is malformed.
bool unescapePath(std::string_view in, std::string& out);
// Escapes a decoded path for use in a Location header.
std::string escapePath(std::string_view p);

}  // namespace qv

/*
 * Matches a request's method and path against a list of registered patterns, then runs the
 * handler, sends a redirect or answers 404. Registration parses a pattern into segments; a request
 * path is split by the same function, so the two compare position by position. Matching scans the
 * routes in order and keeps the most specific fit. Returned routes and handlers point into the
 * route vector, so register patterns before serving: adding one can reallocate the vector under a
 * suspended handler.
 */
#include "net/router.h"

#include "base/percent.h"

#include <stdexcept>

namespace qv {

namespace {

// A final slash is reported through trailingSlash and adds no segment: "/a/b/" gives "a", "b" and
// true, while "/" gives no segments and true. Inner double slashes leave an empty segment.
std::vector<std::string> splitSegments(std::string_view path, bool& trailingSlash) {
  std::vector<std::string> out;
  trailingSlash = !path.empty() && path.back() == '/';
  size_t i = 0;
  if (!path.empty() && path[0] == '/') i = 1;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    out.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  if (trailingSlash && !out.empty() && out.back().empty()) out.pop_back();
  return out;
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// "%41" becomes 4 * 16 + 1 = 65, 'A'. On failure, out holds what was decoded before the bad
// escape, so use it only when the result is true.
bool unescapePath(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%') {
      // Both digits must be present before they are read, so an input ending in "%4" fails here.
      if (i + 2 >= in.size()) return false;
      int h = hexVal(in[i + 1]), l = hexVal(in[i + 2]);
      if (h < 0 || l < 0) return false;
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return true;
}

namespace {
// Bytes a path keeps as they are: unreserved, sub-delimiters, ":", "@" and "/".
bool keptInPath(unsigned char c) {
  return isUnreserved(c) || c == '/' || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' ||
         c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}
}  // namespace

// Slashes stay unescaped, so the result keeps its segment structure.
std::string escapePath(std::string_view p) { return percentEscape(p, keptInPath); }

// Works as a stack of segments: "/a/../b//c/" pushes a, pops it, pushes b and c, and yields
// "/b/c/".
std::string cleanPath(std::string_view p) {
  if (p.empty()) return "/";
  std::string in = p[0] == '/' ? std::string(p) : "/" + std::string(p);
  bool trailing = in.size() > 1 && in.back() == '/';
  // These views point into the local string, which must stay unchanged until the output is built.
  std::vector<std::string_view> parts;
  std::string_view s(in);
  size_t i = 1;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view seg = s.substr(i, j - i);
    if (seg.empty() || seg == ".") {
      // skip
    } else if (seg == "..") {
      // At the root there is nothing to pop, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  for (auto seg : parts) {
    out += '/';
    out += seg;
  }
  if (out.empty()) out = "/";
  // A trailing "/." or "/.." also names a folder.
  std::string_view last = s.substr(s.rfind('/') + 1);
  if ((trailing || last == "." || last == "..") && out != "/") out += '/';
  // Go keeps the trailing slash only when the input had one.
  if (!trailing && (last == "." || last == "..") && out != "/") out.pop_back();
  return out;
}

void Router::handle(std::string_view pattern, Handler h) {
  Route rt;
  auto sp = pattern.find(' ');
  std::string_view path = pattern;
  if (sp != std::string_view::npos) {
    rt.method = std::string(pattern.substr(0, sp));
    path = pattern.substr(sp + 1);
  }
  // Checked before anything is stored, so a throw leaves the routes unchanged.
  if (path.empty() || path[0] != '/') throw std::invalid_argument("route pattern must start with /");
  bool trailing = false;
  for (auto& s : splitSegments(path, trailing)) {
    Segment seg;
    // Braces must enclose the whole segment; "a{b}" is matched literally.
    if (s.size() >= 2 && s.front() == '{' && s.back() == '}') {
      seg.wildcard = true;
      seg.text = s.substr(1, s.size() - 2);
    } else {
      seg.text = s;
    }
    rt.segs.push_back(std::move(seg));
  }
  rt.subtree = trailing;
  rt.handler = std::move(h);
  routes_.push_back(std::move(rt));
}

bool Router::matchPath(const Route& rt, const std::vector<std::string>& segs, bool trailingSlash,
                       std::map<std::string, std::string>* values, bool* exact) {
  if (segs.size() < rt.segs.size()) return false;
  if (!rt.subtree && segs.size() != rt.segs.size()) return false;
  if (!rt.subtree && trailingSlash) return false;
  // "/s/{name}/" does not match "/s/x" itself, which lets match() redirect to "/s/x/".
  if (rt.subtree && segs.size() == rt.segs.size() && !trailingSlash) return false;
  std::map<std::string, std::string> vals;
  for (size_t i = 0; i < rt.segs.size(); ++i) {
    const auto& ps = rt.segs[i];
    if (ps.wildcard) {
      if (segs[i].empty()) return false;
      vals[ps.text] = segs[i];
    } else if (ps.text != segs[i]) {
      return false;
    }
  }
  if (values) *values = std::move(vals);
  // False only when a subtree pattern matched something deeper, as "/s/{name}/" does for "/s/x/y".
  if (exact) *exact = !rt.subtree || segs.size() == rt.segs.size();
  return true;
}

// a is more specific than b when, segment by segment, it is at least as
// narrow and narrower somewhere; on equal paths a method beats none.
bool Router::moreSpecific(const Route& a, const Route& b) {
  size_t n = std::min(a.segs.size(), b.segs.size());
  for (size_t i = 0; i < n; ++i) {
    // The first position where just one side is a wildcard decides, before length is considered.
    if (a.segs[i].wildcard != b.segs[i].wildcard) return !a.segs[i].wildcard;
  }
  if (a.segs.size() != b.segs.size()) return a.segs.size() > b.segs.size();
  if (a.subtree != b.subtree) return !a.subtree;
  return !a.method.empty() && b.method.empty();
}

const Router::Route* Router::best(const std::string& method, const std::string& path,
                                  std::map<std::string, std::string>* values, bool* exact) const {
  bool trailing = false;
  auto segs = splitSegments(path, trailing);
  const Route* found = nullptr;
  std::map<std::string, std::string> foundVals;
  bool foundExact = false;
  for (const auto& rt : routes_) {
    if (!rt.method.empty() && rt.method != method && !(rt.method == "GET" && method == "HEAD")) continue;
    std::map<std::string, std::string> vals;
    bool ex = false;
    if (!matchPath(rt, segs, trailing, &vals, &ex)) continue;
    // On a tie the earlier registered route stays.
    if (!found || moreSpecific(rt, *found)) {
      found = &rt;
      foundVals = std::move(vals);
      foundExact = ex;
    }
  }
  if (values) *values = std::move(foundVals);
  if (exact) *exact = foundExact;
  return found;
}

// Null means either a redirect or no match, so callers must test redirectTo first.
const Handler* Router::match(HttpRequest& r, std::string& redirectTo) const {
  redirectTo.clear();
  std::string query = r.rawQuery.empty() ? std::string() : "?" + r.rawQuery;
  if (r.method != "CONNECT") {
    std::string clean = cleanPath(r.path);
    if (clean != r.path) {
      // The query is appended as received, since only the path needs escaping.
      redirectTo = escapePath(clean) + query;
      return nullptr;
    }
  }
  std::map<std::string, std::string> vals;
  bool exact = false;
  const Route* rt = best(r.method, r.path, &vals, &exact);
  // An inexact match also gets here: with patterns "/" and "/foo/", the path "/foo" fits "/" but
  // is redirected to "/foo/".
  if ((!rt || !exact) && (r.path.empty() || r.path.back() != '/')) {
    bool exact2 = false;
    const Route* rt2 = best(r.method, r.path + "/", nullptr, &exact2);
    if (rt2 && exact2 && rt2->subtree) {
      redirectTo = escapePath(r.path + "/") + query;
      return nullptr;
    }
  }
  if (!rt) return nullptr;
  // Set only once a route is chosen, so redirects and misses leave the request's values untouched.
  r.pathValues = std::move(vals);
  return &rt->handler;
}

Task<void> Router::serve(ResponseWriter& w, HttpRequest& r) const {
  std::string to;
  const Handler* h = match(r, to);
  if (!to.empty()) {
    redirect(w, r, to, 301);
    co_return;
  }
  if (!h) {
    // A path registered only for other methods also ends here.
    httpError(w, "404 page not found", 404);
    co_return;
  }
  co_await (*h)(w, r);
}

}  // namespace qv

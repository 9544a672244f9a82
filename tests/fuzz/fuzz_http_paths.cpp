// Request paths, query strings and cookies as the router sees them: cleaning
// is idempotent and routing never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/router.h"

namespace {
// Only fills the handler slot of each route; this target matches requests but never runs a
// handler.
qv::Task<void> nothing(qv::ResponseWriter&, qv::HttpRequest&) { co_return; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string decoded;
  if (qv::unescapePath(in, decoded)) {
    std::string clean = qv::cleanPath(decoded);
    if (qv::cleanPath(clean) != clean || clean.empty() || clean[0] != '/') __builtin_trap();
    (void)qv::escapePath(clean);
  }
  // Built on the first input and reused for later ones. The patterns overlap: /s/db1/api/x fits
  // three of them, so matching has to choose.
  static qv::Router router = [] {
    qv::Router r;
    qv::Handler h = nothing;
    r.handle("GET /console/api/state", h);
    r.handle("/s/{name}/api/", h);
    r.handle("/s/{name}/", h);
    r.handle("/", h);
    return r;
  }();
  qv::HttpRequest req;
  // The first byte also starts the path, so input beginning with '/' (47, odd) is a GET; the size
  // test keeps empty input from being read.
  req.method = size > 0 && (data[0] & 1) ? "GET" : "POST";
  // The path goes in decoded but not cleaned, so the router also meets dot segments and doubled
  // slashes.
  req.path = decoded.empty() ? "/" : decoded;
  req.headers.add("Cookie", in);
  (void)req.cookie("qv_console");
  std::string redirect;
  (void)router.match(req, redirect);
  return 0;
}

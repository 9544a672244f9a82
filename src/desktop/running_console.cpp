#include "desktop/running_console.h"

#include "base/json.h"
#include "console/console.h"
#include "desktop/probe_http.h"
#include "net/tcp_stream.h"

namespace qv::desktop {

std::string runningConsole(const std::string& address, std::chrono::milliseconds limit) {
  std::string host, port;
  if (!splitHostPort(address, host, port)) return {};
  // The status code does not matter: only the body names the product.
  auto resp = probeGet(address, "/console/api/state", limit);
  if (!resp) return {};
  auto v = jsonParse(resp->body);
  if (!v || !v->is_object()) return {};
  auto product = jsonString(v->as_object(), "product");
  if (!product || *product != console::kProduct) return {};
  return "http://localhost:" + port + "/";
}

}  // namespace qv::desktop

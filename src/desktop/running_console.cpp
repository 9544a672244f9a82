#include "desktop/running_console.h"

#include "base/json.h"
#include "base/random.h"
#include "console/console.h"
#include "console/probe_proof.h"
#include "desktop/probe_http.h"
#include "net/tcp_stream.h"

namespace qv::desktop {

std::string runningConsole(const std::string& address, const std::string& probeKey,
                           std::chrono::milliseconds limit) {
  std::string host, port;
  if (!splitHostPort(address, host, port)) return {};
  // Without the key no answer can be trusted: no console of this user has run yet.
  if (probeKey.empty()) return {};
  const std::string nonce = randomHex(16);
  // The status code does not matter: only the body names the product and proves the key.
  auto resp = probeGet(address, "/console/api/state", limit,
                       std::string(console::kProbeHeader) + ": " + nonce + "\r\n");
  if (!resp) return {};
  auto v = jsonParse(resp->body);
  if (!v || !v->is_object()) return {};
  auto product = jsonString(v->as_object(), "product");
  if (!product || *product != console::kProduct) return {};
  auto proof = jsonString(v->as_object(), "probe");
  if (!proof || !console::sameProof(*proof, console::probeProof(probeKey, nonce, address))) return {};
  return "http://localhost:" + port + "/";
}

}  // namespace qv::desktop

// Peer adverts from outside as the tunnel takes them: the literal endpoint
// form, and AddPeer's checks on a transport that is down (so nothing is
// looked up or sent). Input: up to four fields separated by '\n' (mode,
// tunnel ip, public key, endpoint).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tunnel/endpoint.h"
#include "tunnel/wireguard_transport.h"

namespace {

qv::tunnel::WireGuardTransport& transportOnce() {
  static std::unique_ptr<qv::tunnel::WireGuardTransport> t = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qv-fuzz-tunnel-XXXXXX").string();
    std::string dir = ::mkdtemp(tmpl.data());
    qv::tunnel::WireGuardConfig cfg;
    cfg.PrivateKeyPath = dir + "/wireguard.key";
    cfg.Netstack = true;
    auto made = qv::tunnel::NewWireGuard(cfg, qv::Logger(qv::fdSink(-1)));
    if (!made) std::abort();
    return std::move(*made);
  }();
  return *t;
}

std::string_view field(std::string_view& rest) {
  auto nl = rest.find('\n');
  std::string_view f = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto e = qv::tunnel::literalEndpoint(in)) {
    // The canonical form is itself a literal endpoint and stays as it is.
    auto again = qv::tunnel::literalEndpoint(*e);
    if (!again || *again != *e) std::abort();
  }
  std::string_view rest = in;
  qv::transport::Advert a;
  a.Mode = std::string(field(rest));
  a.TunnelIP = std::string(field(rest));
  a.WGPublicKey = std::string(field(rest));
  a.WGEndpoint = std::string(field(rest));
  auto& t = transportOnce();
  if (t.AddPeer("fuzz", a)) {
    if (!t.PeerIP("fuzz")) std::abort();
    if (!t.RemovePeer("fuzz")) std::abort();
  }
  return 0;
}

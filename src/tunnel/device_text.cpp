#include "tunnel/device_text.h"

namespace qv::tunnel {

std::string interfaceText(const transport::Key& priv, int listenPort) {
  return "private_key=" + priv.HexString() + "\nlisten_port=" + std::to_string(listenPort) + "\n";
}

std::string removePeerText(const transport::Key& pub) { return "public_key=" + pub.HexString() + "\nremove=true\n"; }

std::string peerText(const PeerText& p) {
  std::string t = "public_key=" + p.publicKey.HexString() + "\n";
  t += "replace_allowed_ips=true\n";
  t += "allowed_ip=" + p.tunnelIP + "/32\n";
  if (!p.endpoint.empty()) {
    t += "endpoint=" + p.endpoint + "\n";
    t += "persistent_keepalive_interval=" + std::to_string(p.keepalive) + "\n";
  }
  return t;
}

}  // namespace qv::tunnel

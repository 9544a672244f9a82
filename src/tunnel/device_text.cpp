/*
 * Writes the texts that give the device its own key and port and that install or remove a peer.
 */
#include "tunnel/device_text.h"

#include <openssl/crypto.h>

namespace qv::tunnel {

std::string interfaceText(const transport::Key& priv, int listenPort) {
  std::string t;
  // Labels, 64 digits, a port of at most 11 characters and the newline make 101.
  t.reserve(128);  // room for all of it: no reallocation leaves a copy of the digits behind
  t += "private_key=";
  priv.AppendHex(t);
  t += "\nlisten_port=";
  t += std::to_string(listenPort);
  t += "\n";
  return t;
}

// Unlike a plain memset, OPENSSL_cleanse is not optimised away when the text is never read again.
void wipeText(std::string& text) { OPENSSL_cleanse(text.data(), text.size()); }

std::string removePeerText(const transport::Key& pub) { return "public_key=" + pub.HexString() + "\nremove=true\n"; }

std::string peerText(const PeerText& p) {
  std::string t = "public_key=" + p.publicKey.HexString() + "\n";
  // Without this line, a peer installed again with another address would keep the earlier one too.
  t += "replace_allowed_ips=true\n";
  t += "allowed_ip=" + p.tunnelIP + "/32\n";
  if (!p.endpoint.empty()) {
    t += "endpoint=" + p.endpoint + "\n";
    t += "persistent_keepalive_interval=" + std::to_string(p.keepalive) + "\n";
  }
  return t;
}

}  // namespace qv::tunnel

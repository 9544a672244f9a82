// The "set" texts of the WireGuard configuration protocol that the
// transport sends to its device. Keys are written as 64 lower-case
// hexadecimal digits; every line ends with "\n".
#pragma once

#include <string>

#include "transport/keys.h"

namespace qv::tunnel {

// "private_key=<hex>\nlisten_port=<port>\n", built in one buffer so that the
// key's digits exist nowhere else; the caller wipes it after use (wipeText).
std::string interfaceText(const transport::Key& priv, int listenPort);

// Overwrites text that held key material.
void wipeText(std::string& text);

// "public_key=<hex>\nremove=true\n"
std::string removePeerText(const transport::Key& pub);

struct PeerText {
  transport::Key publicKey;
  std::string tunnelIP;  // dotted IPv4, installed as its /32
  std::string endpoint;  // resolved ip:port, or empty for a peer without one
  int keepalive = 0;     // seconds; written only with an endpoint
};

// public_key, replace_allowed_ips=true, allowed_ip=<ip>/32 and, only with an
// endpoint, endpoint and persistent_keepalive_interval.
std::string peerText(const PeerText& p);

}  // namespace qv::tunnel

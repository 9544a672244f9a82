// The WireGuard configuration protocol's "set" text, parsed into a value that
// can be checked whole before any of it is applied.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wireguard/crypto.h"
#include "wireguard/ip.h"

namespace qv::wg {

struct PeerConfig {
  PublicKey publicKey{};
  bool remove = false;
  bool replaceAllowedIps = false;
  std::vector<IpPrefix> allowedIps;
  std::optional<Endpoint> endpoint;
  std::optional<uint16_t> persistentKeepalive;  // seconds; 0 turns it off
  std::optional<Secret32> presharedKey;
};

struct DeviceConfig {
  std::optional<Secret32> privateKey;  // all zero: no key
  std::optional<uint16_t> listenPort;
  std::vector<PeerConfig> peers;  // in the order given
};

// Parses lines "name=value\n". Device lines (private_key, listen_port) come
// before the first public_key line; each public_key line starts a peer section
// with remove, replace_allowed_ips, allowed_ip, endpoint,
// persistent_keepalive_interval and preshared_key. Blank lines are ignored.
// Any unknown name or malformed value fails the whole text.
Result<DeviceConfig> parseSetConfig(std::string_view text);

// 64 hexadecimal digits to 32 bytes.
std::optional<std::array<uint8_t, 32>> parseHexKey(std::string_view text);
// The same for secret keys: written straight into the wiping holder, so no
// copy is left behind; nothing when the text is not 64 hexadecimal digits.
std::optional<Secret32> parseHexSecret(std::string_view text);

}  // namespace qv::wg

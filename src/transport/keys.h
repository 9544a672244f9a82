// Curve25519 keys of the tunnel, the private key file, and the tunnel
// address that each side derives from its public key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "transport/ip.h"

namespace qv::transport {

// 32 bytes: a Curve25519 scalar (private key) or point (public key). Every
// copy wipes its bytes when it goes, so no private key outlives its holder.
struct Key {
  std::array<uint8_t, 32> bytes{};

  ~Key();

  // X25519 of this private key with the base point 9.
  Key PublicKey() const;
  // Standard base64 with padding: 44 characters.
  std::string String() const;
  // 64 lower-case hexadecimal digits, the form of the device configuration text.
  std::string HexString() const;
  // Appends the 64 digits to out without a copy of its own (for secret text
  // that the caller wipes).
  void AppendHex(std::string& out) const;
  bool IsZero() const;

  friend bool operator==(const Key&, const Key&) = default;
};

// 32 bytes from the operating system's random source, clamped for
// Curve25519. Error: "generate key: %w".
Result<Key> GeneratePrivateKey();

// White space at both ends is ignored. Errors: "decode key: %w",
// "key must be 32 bytes, got %d".
Result<Key> ParseKey(std::string_view text);

// Reads the key file; creates it (one line of base64, mode 0600, its
// directory 0700) only when it does not exist, so an existing key is never
// replaced, even an unreadable one. Errors: "read %s: %w", "mkdir: %w",
// "write key: %w", "rename key: %w", and those of ParseKey and GeneratePrivateKey.
Result<Key> LoadOrCreatePrivateKey(const std::string& path);

// The tunnel address of a public key inside an IPv4 subnet of length 8 to 24
// (host bits of the subnet are ignored): the SHA-256 of "quorvantis-tunnel-ip"
// and the key picks a start, and the walk skips the network and broadcast
// addresses and addresses ending in .0 or .255. Errors: "tunnel subnet must
// be IPv4, got %s", "tunnel subnet %s: use a prefix between /8 and /24",
// "no usable address in %s".
Result<IPAddr> DeriveTunnelIP(const Prefix& subnet, const Key& publicKey);

// Whether address is the tunnel address that publicKey derives in one of the
// subnets (/8 to /24) that hold it: an advertised address that is not cannot
// be that key's, whatever subnet its side was configured with.
bool TunnelIPDerivesFromKey(const IPAddr& address, const Key& publicKey);

}  // namespace qv::transport

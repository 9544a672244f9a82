// Pairing codes as agents print them: unpadded URL-safe base64 of a small
// JSON object {"v":1,"addr","leaf_fp","secret","exp"[,"role"][,"name"]}.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qv::sim {

struct PairingCode {
  int Version = 1;
  std::string Addr;     // host:port of the pairing port
  std::string LeafFP;   // fingerprint of the certificate presented there
  std::string Secret;   // one-time secret
  std::int64_t Expires = 0;  // Unix seconds; valid while now <= Expires
  std::string Role;     // "console", "observe", or empty for replication
  std::string Name;     // the issuing agent's name
};

std::string encodeCode(const PairingCode& c);

// Decodes and checks a code the way a redeeming side does, in this order:
// "invalid token encoding: %w", "invalid token payload: %w",
// "unsupported token version %d", "token missing required fields",
// "token expired" (against nowUnix).
Result<PairingCode> decodeCode(std::string_view text, std::int64_t nowUnix);

// Unpadded URL-safe base64 ("-" and "_"); decoding refuses padding and the
// standard alphabet's "+" and "/".
std::string base64UrlEncode(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text);

}  // namespace qv::sim

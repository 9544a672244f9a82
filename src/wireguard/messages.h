// Wire layout of the four WireGuard message types. All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::wg {

enum MessageType : uint32_t {
  kTypeInitiation = 1,
  kTypeResponse = 2,
  kTypeCookieReply = 3,
  kTypeTransport = 4,
};

constexpr size_t kInitiationSize = 148;
constexpr size_t kResponseSize = 92;
constexpr size_t kCookieReplySize = 64;
constexpr size_t kTransportHeaderSize = 16;
constexpr size_t kTransportMinSize = kTransportHeaderSize + 16;  // header + empty payload's tag

// Initiation: type, sender, ephemeral, sealed static, sealed timestamp, mac1, mac2.
namespace init {
constexpr size_t sender = 4, ephemeral = 8, sealedStatic = 40, sealedTimestamp = 88, mac1 = 116, mac2 = 132;
}
// Response: type, sender, receiver, ephemeral, sealed empty, mac1, mac2.
namespace resp {
constexpr size_t sender = 4, receiver = 8, ephemeral = 12, sealedEmpty = 44, mac1 = 60, mac2 = 76;
}
// Cookie reply: type, receiver, nonce, sealed cookie.
namespace cookie {
constexpr size_t receiver = 4, nonce = 8, sealedCookie = 32;
}
// Transport data: type, receiver, counter, sealed packet.
namespace data {
constexpr size_t receiver = 4, counter = 8, payload = 16;
}

inline uint32_t loadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t loadLe64(const uint8_t* p) { return uint64_t(loadLe32(p)) | uint64_t(loadLe32(p + 4)) << 32; }
inline void storeLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void storeLe64(uint8_t* p, uint64_t v) {
  storeLe32(p, static_cast<uint32_t>(v));
  storeLe32(p + 4, static_cast<uint32_t>(v >> 32));
}
// The first four bytes: the type and three zero bytes.
inline void storeHeader(uint8_t* p, MessageType t) { storeLe32(p, t); }

}  // namespace qv::wg

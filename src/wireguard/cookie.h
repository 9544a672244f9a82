// MAC1/MAC2 and cookie replies, the protocol's defence against handshake floods.
// The checker is the receiving side (our own public key); the generator is one
// per peer, for the messages we send to it.
#pragma once

#include <chrono>

#include "wireguard/crypto.h"
#include "wireguard/ip.h"

namespace qv::wg {

using Nanos = std::chrono::nanoseconds;

class CookieChecker {
 public:
  void init(const PublicKey& ourPublic);
  bool ready() const { return ready_; }
  // msg is a whole initiation or response; mac1 and mac2 are its last 32 bytes.
  bool checkMac1(Bytes msg) const;
  bool checkMac2(Bytes msg, const Endpoint& src, Nanos now);
  // Builds the 64-byte cookie reply to msg from src.
  void createReply(Bytes msg, uint32_t receiverIndex, const Endpoint& src, Nanos now, uint8_t* out);
  void wipe();

 private:
  void cookieFor(const Endpoint& src, Nanos now, uint8_t* out16);
  bool ready_ = false;
  Secret32 mac1Key_;
  Secret32 cookieKey_;
  Secret32 secret_;
  Nanos secretSetAt_{};
  bool secretSet_ = false;
};

class CookieGenerator {
 public:
  void init(const PublicKey& peerPublic);
  // Writes mac1 and (with a fresh cookie) mac2 into the last 32 bytes of msg.
  void addMacs(MutBytes msg, Nanos now);
  // Takes a cookie reply (64 bytes) for the last message sent; false when it does not decrypt.
  bool consumeReply(const uint8_t* msg, Nanos now);
  bool hasCookie(Nanos now) const;
  void wipe();

 private:
  Secret32 mac1Key_;
  Secret32 cookieKey_;
  Secret<16> cookie_;
  Nanos cookieSetAt_{};
  bool cookieSet_ = false;
  std::array<uint8_t, 16> lastMac1_{};
  bool lastMac1Set_ = false;
};

// How long a responder's cookie secret and an initiator's cookie stay valid.
inline constexpr Nanos kCookieRefreshTime = std::chrono::seconds(120);

}  // namespace qv::wg

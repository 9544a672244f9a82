// A per-source limit on the handshake messages the engine works on while it
// is under load: one token bucket per source address (an IPv4 address, or an
// IPv6 address's /64, which one host usually owns whole). A source that has
// proven its address with a cookie still gets no more than `perSecond`
// messages a second after a first burst of `burst`. Buckets idle long enough
// to be full again (a second at least) are forgotten.
#pragma once

#include <chrono>
#include <cstddef>
#include <unordered_map>

#include "wireguard/ip.h"

namespace qv::wg {

using Nanos = std::chrono::nanoseconds;

class HandshakeRateLimiter {
 public:
  struct Limits {
    unsigned perSecond = 20;
    unsigned burst = 5;
    // Beyond this many sources at once, new ones are refused until idle ones go.
    size_t maxSources = 16384;
  };

  HandshakeRateLimiter() : HandshakeRateLimiter(Limits{}) {}
  explicit HandshakeRateLimiter(Limits limits);

  // Takes a token for one message from src; false when it must be dropped.
  bool allow(const IpAddr& src, Nanos now);
  // The sources currently remembered.
  size_t sources() const { return buckets_.size(); }

 private:
  struct Bucket {
    Nanos tokens;  // time's worth of tokens: one message costs cost_
    Nanos last;
  };
  struct KeyHash {
    size_t operator()(const IpAddr& a) const;
  };
  void forgetIdle(Nanos now);

  Nanos cost_;
  Nanos capacity_;
  Nanos idleTime_;
  size_t maxSources_;
  std::unordered_map<IpAddr, Bucket, KeyHash> buckets_;
  Nanos lastSweep_{};
};

}  // namespace qv::wg

/*
 * Decides per source address whether a handshake message may be worked on, keeping tokens as time
 * so that a refill is just the time elapsed.
 */
#include "wireguard/ratelimiter.h"

#include <algorithm>

namespace qv::wg {
size_t HandshakeRateLimiter::KeyHash::operator()(const IpAddr& a) const {
  size_t h = a.family;
  for (uint8_t v : a.b) h = h * 131 + v;
  return h;
}

// With the default limits, cost_ is 50 ms, capacity_ 250 ms and idleTime_ 1 s; std::max(1u, ...)
// keeps a zero rate from dividing by zero.
HandshakeRateLimiter::HandshakeRateLimiter(Limits limits)
    : cost_(Nanos(std::chrono::seconds(1)) / std::max(1u, limits.perSecond)),
      capacity_(cost_ * std::max(1u, limits.burst)),
      idleTime_(std::max<Nanos>(capacity_, std::chrono::seconds(1))),
      maxSources_(limits.maxSources) {}

bool HandshakeRateLimiter::allow(const IpAddr& src, Nanos now) {
  if (now - lastSweep_ >= idleTime_) forgetIdle(now);
  IpAddr key = src.family == 6 ? maskAddr(src, 64) : src;
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= maxSources_) return false;
    // The first message is paid for at once: by default 250 - 50 = 200 ms remain, enough for four
    // more.
    buckets_.emplace(key, Bucket{capacity_ - cost_, now});
    return true;
  }
  Bucket& b = it->second;
  b.tokens = std::min(capacity_, b.tokens + std::max(Nanos(0), now - b.last));
  b.last = now;
  if (b.tokens < cost_) return false;
  b.tokens -= cost_;
  return true;
}

// A bucket idle this long has filled up again: forgetting it changes nothing.
void HandshakeRateLimiter::forgetIdle(Nanos now) {
  lastSweep_ = now;
  std::erase_if(buckets_, [&](const auto& entry) { return now - entry.second.last >= idleTime_; });
}

}  // namespace qv::wg

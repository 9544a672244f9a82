#include "wireguard/ratelimiter.h"

#include <gtest/gtest.h>

namespace qv::wg {
namespace {

using namespace std::chrono_literals;

IpAddr addr(const char* text) { return *IpAddr::parse(text); }

// How many of n messages, sent `gap` apart from t, the limiter lets through.
int allowed(HandshakeRateLimiter& l, const IpAddr& src, Nanos& t, int n, Nanos gap) {
  int ok = 0;
  for (int i = 0; i < n; ++i, t += gap) ok += l.allow(src, t);
  return ok;
}

TEST(HandshakeRateLimiter, BurstThenSteadyRatePerSource) {
  HandshakeRateLimiter l;  // 20 a second, burst 5
  Nanos t = 1000h;
  const IpAddr flooder = addr("198.51.100.9");
  EXPECT_EQ(allowed(l, flooder, t, 100, 0ns), 5) << "the burst";
  EXPECT_EQ(allowed(l, flooder, t, 1001, 1ms), 20) << "1001 messages over one second";
  t += 50ms;
  EXPECT_EQ(allowed(l, flooder, t, 10, 50ms), 10) << "at the allowed rate, nothing is dropped";

  // Other sources have buckets of their own; an IPv6 /64 is one source.
  EXPECT_EQ(allowed(l, addr("198.51.100.10"), t, 100, 0ns), 5);
  EXPECT_EQ(allowed(l, addr("2001:db8:1:2::1"), t, 3, 0ns), 3);
  EXPECT_EQ(allowed(l, addr("2001:db8:1:2:ffff::7"), t, 100, 0ns), 2);
  EXPECT_EQ(allowed(l, addr("2001:db8:1:3::1"), t, 100, 0ns), 5);
}

TEST(HandshakeRateLimiter, IdleSourcesAreForgottenAndTheTableIsBounded) {
  HandshakeRateLimiter l({.perSecond = 20, .burst = 5, .maxSources = 3});
  Nanos t = 1000h;
  for (const char* a : {"192.0.2.1", "192.0.2.2", "192.0.2.3"}) EXPECT_TRUE(l.allow(addr(a), t));
  EXPECT_EQ(l.sources(), 3u);
  EXPECT_FALSE(l.allow(addr("192.0.2.4"), t)) << "a full table takes no new source";
  EXPECT_TRUE(l.allow(addr("192.0.2.1"), t)) << "known sources go on";

  t += 600ms;
  EXPECT_TRUE(l.allow(addr("192.0.2.3"), t));
  t += 600ms;  // 1.2 s after the first two were last seen
  EXPECT_TRUE(l.allow(addr("192.0.2.4"), t));
  EXPECT_EQ(l.sources(), 2u);
  // A forgotten source starts again with a full burst.
  EXPECT_EQ(allowed(l, addr("192.0.2.1"), t, 100, 0ns), 5);
}

}  // namespace
}  // namespace qv::wg

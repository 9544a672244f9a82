// Window growth of our TCP after a loss, on a clock of its own: a sender that
// always has a full window out on a path of a given round trip, whose ACKs
// come back evenly spread over each round trip.
#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include <lwip/tcp.h>
#include <lwip/priv/tcp_priv.h>
}

namespace {

constexpr double kMss = 1380;

struct Path {
  double roundTripMs;
  double lossWindowSegments;  // the window in flight when the loss happened
};

struct AfterLoss {
  double ssthreshSegments;
  double msToRegain;        // to 95 % of the window of the loss (-1: never)
  double segmentsLaterOn;   // the window 5 s after the cubic's plateau
};

AfterLoss lossAndGrowth(const Path& path) {
  tcp_pcb pcb{};
  pcb.mss = kMss;
  pcb.srtt_us = std::uint32_t(path.roundTripMs * 1000);
  double now = 1000;  // ms
  tcpwnd_size_t flight = tcpwnd_size_t(path.lossWindowSegments * kMss);
  pcb.ssthresh = tcp_cubic_reduce(&pcb, flight);
  pcb.cwnd = pcb.ssthresh;  // fast recovery over
  AfterLoss out{pcb.ssthresh / kMss, -1, 0};
  const double start = now, end = 1000 * std::cbrt(0.3 * path.lossWindowSegments / 0.4) + 5000;
  while (now - start < end) {
    // One round trip: an ACK for each segment of the window.
    int acks = std::max(1, int(pcb.cwnd / kMss));
    for (int i = 0; i < acks; ++i) {
      now += path.roundTripMs / acks;
      tcp_cubic_grow(&pcb, tcpwnd_size_t(kMss), std::uint32_t(now));
    }
    if (out.msToRegain < 0 && pcb.cwnd >= 0.95 * flight) out.msToRegain = now - start;
  }
  out.segmentsLaterOn = pcb.cwnd / kMss;
  return out;
}

// After a loss the window drops to 0.7 of the flight and is regained within
// about K = cbrt(0.3 W / 0.4) seconds, whatever the round trip, or as fast as
// Reno would grow from there when that is sooner (short paths, small
// windows). Reno alone, one segment per round trip from half the window,
// takes 0.45 W round trips: a minute and more for a window of megabytes at
// 50 ms. Past the old window it keeps probing for more.
TEST(WindowGrowth, ALossIsRegainedWithinSecondsWhateverTheRoundTrip) {
  const Path paths[] = {
      {50, 3000},  // 4 MiB at 50 ms: Reno needs 68 s
      {200, 1000}, // across the world: Reno needs 90 s
      {10, 100},   // a short path, a small window: Reno-like
      {1, 40},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(::testing::Message() << p.roundTripMs << " ms, " << p.lossWindowSegments << " segments");
    auto r = lossAndGrowth(p);
    EXPECT_NEAR(r.ssthreshSegments, 0.7 * p.lossWindowSegments, 0.01 * p.lossWindowSegments);

    double kMs = 1000 * std::cbrt(0.3 * p.lossWindowSegments / 0.4);
    // Reno-friendly: 3 (1 - 0.7) / (1 + 0.7) segments per round trip from 0.7 W.
    double renoFriendlyMs = (0.95 - 0.7) * p.lossWindowSegments / (0.9 / 1.7) * p.roundTripMs;
    ASSERT_GE(r.msToRegain, 0) << "never regained";
    EXPECT_LE(r.msToRegain, std::min(kMs, renoFriendlyMs) + 5 * p.roundTripMs);
    EXPECT_GT(r.segmentsLaterOn, 1.01 * p.lossWindowSegments);
  }
}

}  // namespace

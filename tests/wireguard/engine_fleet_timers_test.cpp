// Timers of an engine with hundreds of peers, as the console has: rekeys of
// tunnels made together, and timers run only at the deadlines the engine
// names (as the device's I/O thread does).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "test_support.h"
#include "wireguard/messages.h"

namespace qv::wg {
namespace {

using namespace std::chrono_literals;
using test::hex;
using test::ipv4Packet;

std::string tunnelIp(size_t i) { return "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }
Endpoint endpointOf(size_t i) { return *Endpoint::parse("192.0.2.7:" + std::to_string(10000 + i)); }

// One hub (10.0.0.1 at 192.0.2.1:51820) and `n` far engines that know it.
struct Fleet {
  test::FakeClock clock;
  Secret32 hubKey = generatePrivate();
  Endpoint hubEp = *Endpoint::parse("192.0.2.1:51820");
  Engine hub;
  test::RecordingOutput hubOut;
  std::vector<std::unique_ptr<Engine>> far;
  std::vector<PublicKey> farKeys;
  std::map<Endpoint, size_t> byEndpoint;

  Fleet(size_t n, EngineOptions opts) : hub(clock, opts) {
    std::string hubText = "private_key=" + hex(hubKey) + "\n";
    for (size_t i = 0; i < n; ++i) {
      Secret32 key = generatePrivate();
      farKeys.push_back(publicFromPrivate(key));
      far.push_back(std::make_unique<Engine>(clock, opts));
      test::RecordingOutput ignored;
      far.back()->applyConfig(*parseSetConfig("private_key=" + hex(key) + "\npublic_key=" + hex(publicFromPrivate(hubKey)) +
                                              "\nallowed_ip=10.0.0.1/32\n"),
                              ignored);
      hubText += "public_key=" + hex(farKeys.back()) + "\nallowed_ip=" + tunnelIp(i) + "/32\nendpoint=" + endpointOf(i).str() + "\n";
      byEndpoint[endpointOf(i)] = i;
    }
    hub.applyConfig(*parseSetConfig(hubText), hubOut);
  }

  void sendToEveryPeer() {
    for (size_t i = 0; i < far.size(); ++i) hub.sendPacket(ipv4Packet("10.0.0.1", tunnelIp(i)), hubOut);
  }

  // Every far engine sends the hub a packet, which the hub takes.
  void answerFromEveryPeer() {
    for (size_t i = 0; i < far.size(); ++i) {
      test::RecordingOutput farOut;
      far[i]->sendPacket(ipv4Packet(tunnelIp(i), "10.0.0.1"), farOut);
      for (auto& d : farOut.sent) hub.receiveDatagram(endpointOf(i), d.bytes, hubOut);
    }
  }

  // Hands what the hub sent to the far engines and their answers back.
  void deliver() {
    for (int round = 0; round < 4 && !hubOut.sent.empty(); ++round) {
      auto batch = std::move(hubOut.sent);
      hubOut.clear();
      for (auto& d : batch) {
        size_t i = byEndpoint.at(d.to);
        test::RecordingOutput farOut;
        far[i]->receiveDatagram(hubEp, d.bytes, farOut);
        for (auto& answer : farOut.sent) hub.receiveDatagram(endpointOf(i), answer.bytes, hubOut);
      }
    }
  }

  // Initiations the hub sent since the last call, by far engine.
  std::vector<size_t> takeInitiations() {
    std::vector<size_t> who;
    for (auto& d : hubOut.sent)
      if (d.type() == kTypeInitiation) who.push_back(byEndpoint.at(d.to));
    hubOut.clear();
    return who;
  }
};

// 500 tunnels made in the same instant and busy all the time: when does each
// start its first time-based rekey? Without jitter all of them go within one
// step; with it they spread over seconds, and no second takes a crowd.
TEST(EngineFleetTimers, RekeysOfPeersMadeTogetherSpreadOverSeconds) {
  struct Case {
    const char* name;
    Nanos jitterMax;
    Nanos minSpread, maxSpread;
    size_t maxInOneSecond;
  };
  const Case cases[] = {
      {"no jitter: all in one step", 0s, 0s, 250ms, 500},
      {"default jitter", EngineOptions{}.rekeyAfterTimeJitterMax, 15s, 20s, 60},
  };
  constexpr size_t kPeers = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineOptions opts;
    opts.rekeyAfterTimeJitterMax = c.jitterMax;
    std::mt19937 rng(7);
    opts.jitterSource = [&rng] { return static_cast<uint32_t>(rng()); };
    Fleet f(kPeers, opts);
    f.sendToEveryPeer();
    f.deliver();
    for (size_t i = 0; i < kPeers; ++i) ASSERT_TRUE(f.hub.peer(f.farKeys[i])->hasSession) << i;
    f.hubOut.clear();
    Nanos made = f.clock.now();

    std::vector<Nanos> firstRekey(kPeers, Nanos::max());
    // Every tunnel carries requests and answers all the time.
    f.answerFromEveryPeer();
    f.clock.advance(90s);
    for (Nanos step = 250ms; f.clock.now() - made < 125s; f.clock.advance(step)) {
      f.sendToEveryPeer();
      f.answerFromEveryPeer();
      f.hub.tick(f.hubOut);
      for (size_t i : f.takeInitiations()) firstRekey[i] = std::min(firstRekey[i], f.clock.now() - made);
    }
    ASSERT_EQ(std::count(firstRekey.begin(), firstRekey.end(), Nanos::max()), 0) << "every busy tunnel rekeys by 120 s";
    auto [lo, hi] = std::minmax_element(firstRekey.begin(), firstRekey.end());
    EXPECT_GE(*lo, 120s - opts.rekeyAfterTimeJitterMax);
    EXPECT_LE(*hi, 120s + 250ms);
    EXPECT_GE(*hi - *lo, c.minSpread);
    EXPECT_LE(*hi - *lo, c.maxSpread);
    std::map<int64_t, size_t> perSecond;
    for (Nanos t : firstRekey) ++perSecond[std::chrono::duration_cast<std::chrono::seconds>(t).count()];
    size_t busiest = 0;
    for (auto& [_, n] : perSecond) busiest = std::max(busiest, n);
    EXPECT_LE(busiest, c.maxInOneSecond);
  }
}

// The device sleeps until nextDeadline and then ticks once. Driven only that
// way, every peer's handshake retries come exactly on time and peers removed
// with timers still queued are forgotten.
TEST(EngineFleetTimers, TimersRunAtTheDeadlinesTheEngineNames) {
  constexpr size_t kPeers = 60;
  Fleet f(kPeers, EngineOptions{});
  Nanos start = f.clock.now();
  // Unanswered data to each peer, 50 ms apart: each starts its own handshake.
  for (size_t i = 0; i < kPeers; ++i) {
    f.hub.sendPacket(ipv4Packet("10.0.0.1", tunnelIp(i)), f.hubOut);
    f.clock.advance(50ms);
  }
  std::vector<std::vector<Nanos>> sent(kPeers);
  auto record = [&] {
    for (size_t i : f.takeInitiations()) sent[i].push_back(f.clock.now() - start);
  };
  // Recorded by hand: all 60 went out as the packets were sent.
  for (size_t i = 0; i < kPeers; ++i) sent[i].push_back(Nanos(50ms) * static_cast<int64_t>(i));
  f.hubOut.clear();

  size_t wakeups = 0;
  bool removed = false;
  while (f.clock.now() - start < 30s) {
    Nanos next = f.hub.nextDeadline();
    ASSERT_NE(next, Nanos::max());
    if (!removed && next - start >= 12s) {
      // The first ten go away with timers still queued.
      std::string text;
      for (size_t i = 0; i < 10; ++i) text += "public_key=" + hex(f.farKeys[i]) + "\nremove=true\n";
      f.hub.applyConfig(*parseSetConfig(text), f.hubOut);
      removed = true;
      continue;
    }
    if (next > f.clock.now()) f.clock.advance(next - f.clock.now());
    f.hub.tick(f.hubOut);
    record();
    ++wakeups;
  }
  for (size_t i = 0; i < kPeers; ++i) {
    SCOPED_TRACE(i);
    for (size_t k = 1; k < sent[i].size(); ++k) {
      Nanos gap = sent[i][k] - sent[i][k - 1];
      EXPECT_GE(gap, 5s);
      EXPECT_LT(gap, 5334ms);
    }
    if (i < 10) EXPECT_LE(sent[i].back(), 12s) << "no retry after its removal";
    else EXPECT_GE(sent[i].size(), 6u);
  }
  // One wake-up per retry and a few more, never a scan every few milliseconds.
  EXPECT_LT(wakeups, 60u * 7 + 20);
}

}  // namespace
}  // namespace qv::wg

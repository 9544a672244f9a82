// Malformed, forged and replayed datagrams are dropped without any effect, and
// cookies are demanded when the engine is under load.
#include <gtest/gtest.h>

#include "test_support.h"
#include "wireguard/messages.h"

namespace qv::wg {
namespace {

using namespace std::chrono_literals;
using test::EnginePair;
using test::ipv4Packet;

struct Snapshot {
  size_t keypairs;
  uint64_t rx;
  std::optional<Endpoint> endpoint;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snap(const Engine& e, const PublicKey& peer) {
  auto s = e.peer(peer);
  return {s->keypairs, s->rxBytes, s->endpoint};
}

TEST(EngineHostile, BadDatagramsAreDroppedWithoutEffect) {
  EnginePair w;
  // Capture a genuine initiation and transport message first.
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  auto initiation = w.outA.sent.at(0).bytes;
  w.pump();
  w.outB.clear();
  w.clock.advance(1s);
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  auto transport = w.outA.sent.at(0).bytes;
  w.moveAtoB();
  ASSERT_EQ(w.outB.delivered.size(), 1u);
  w.outB.clear();

  auto with = [](std::vector<uint8_t> v, size_t at, uint8_t x) {
    v.at(at) ^= x;
    return v;
  };
  auto farAhead = [](std::vector<uint8_t> v) {
    storeLe64(v.data() + data::counter, uint64_t(1) << 40);
    return v;
  };
  auto sized = [](std::vector<uint8_t> v, size_t n) {
    v.resize(n, 0);
    return v;
  };
  std::vector<uint8_t> garbage(148);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 1);
  garbage[0] = 1, garbage[1] = garbage[2] = garbage[3] = 0;

  // A second identity that B does not know, sending a well-formed initiation.
  Secret32 privC = generatePrivate();
  Engine c(w.clock);
  test::RecordingOutput outC;
  c.applyConfig(*parseSetConfig("private_key=" + test::hex(privC) + "\npublic_key=" + test::hex(w.pubB) +
                                "\nallowed_ip=10.0.0.2/32\nendpoint=" + w.epB.str() + "\n"),
                outC);
  c.sendPacket(ipv4Packet("10.0.0.3", "10.0.0.2"), outC);
  auto stranger = outC.sent.at(0).bytes;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {1}},
      {"three bytes", {4, 0, 0}},
      {"initiation too short", sized(initiation, 147)},
      {"initiation too long", sized(initiation, 149)},
      {"response of wrong size", sized({2, 0, 0, 0}, 91)},
      {"cookie reply of wrong size", sized({3, 0, 0, 0}, 63)},
      {"transport too short", sized(transport, 31)},
      {"unknown type", with(initiation, 0, 0x06)},
      {"reserved bytes set", with(initiation, 1, 0x01)},
      {"forged mac1", with(initiation, init::mac1, 0x01)},
      {"tampered ephemeral", with(initiation, init::ephemeral, 0x01)},
      {"replayed initiation", initiation},
      {"garbage with type 1", garbage},
      {"unknown sender", stranger},
      {"transport replayed", transport},
      {"transport with bad tag", with(transport, transport.size() - 1, 0x01)},
      {"transport for unknown index", with(transport, data::receiver, 0x55)},
      {"transport with changed counter", with(transport, data::counter, 0x02)},
      // Far ahead of the window: had it moved the window before the tag was
      // checked, the genuine packets after it would count as too old.
      {"transport far ahead with bad tag", farAhead(transport)},
      {"cookie reply for unknown index", sized({3, 0, 0, 0, 9, 9, 9, 9}, 64)},
      {"oversized", std::vector<uint8_t>(70000, 4)},
  };
  Endpoint elsewhere = *Endpoint::parse("203.0.113.5:9999");
  for (const auto& c : cases) {
    Snapshot before = snap(w.b, w.pubA);
    auto bytes = c.bytes;
    w.b.receiveDatagram(elsewhere, bytes, w.outB);
    EXPECT_TRUE(w.outB.sent.empty()) << c.name;
    EXPECT_TRUE(w.outB.delivered.empty()) << c.name;
    EXPECT_EQ(snap(w.b, w.pubA), before) << c.name;
    w.outB.clear();
  }
  // The session still carries data afterwards.
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  w.moveAtoB();
  EXPECT_EQ(w.outB.delivered.size(), 1u);
}

TEST(EngineHostile, OldTimestampAndFloodedInitiationsAreRefused) {
  EnginePair w;
  w.handshake();
  w.outA.clear();
  // A's wall clock goes back: its new initiation carries an older timestamp.
  w.clock.shiftWall(-int64_t(3600) * 1'000'000'000);
  w.clock.advance(136s);
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);  // past rekey time: initiation
  ASSERT_EQ(w.outA.count(kTypeInitiation), 1u);
  w.moveAtoB();
  EXPECT_EQ(w.outB.count(kTypeResponse), 0u);

  // Two valid initiations closer than the minimum interval: the second is ignored.
  EnginePair fresh;
  fresh.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), fresh.outA);
  auto first = fresh.outA.sent.at(0).bytes;
  fresh.outA.clear();
  fresh.clock.advance(6s);
  fresh.a.tick(fresh.outA);  // retry: a second initiation with a newer timestamp
  ASSERT_EQ(fresh.outA.count(kTypeInitiation), 1u);
  auto second = fresh.outA.sent.at(0).bytes;
  fresh.outA.clear();
  fresh.b.receiveDatagram(fresh.epA, first, fresh.outB);
  EXPECT_EQ(fresh.outB.count(kTypeResponse), 1u);
  fresh.clock.advance(5ms);
  fresh.b.receiveDatagram(fresh.epA, second, fresh.outB);
  EXPECT_EQ(fresh.outB.count(kTypeResponse), 1u);
}

TEST(EngineCookies, UnderLoadInitiatorMustProveItsAddress) {
  EngineOptions opts;
  opts.handshakeLoadThreshold = 0;  // always under load
  EnginePair w(opts);
  EXPECT_TRUE(w.b.underLoad());
  auto pkt = ipv4Packet("10.0.0.1", "10.0.0.2");
  w.a.sendPacket(pkt, w.outA);
  auto initiation = w.outA.sent.at(0).bytes;
  w.moveAtoB();
  ASSERT_EQ(w.outB.sent.size(), 1u);
  EXPECT_EQ(w.outB.sent[0].type(), kTypeCookieReply);
  EXPECT_EQ(w.outB.sent[0].bytes.size(), kCookieReplySize);
  EXPECT_EQ(w.b.peer(w.pubA)->keypairs, 0u);

  // A forged cookie reply is ignored; the genuine one is taken.
  auto reply = w.outB.sent[0].bytes;
  auto forged = reply;
  forged[40] ^= 1;
  w.a.receiveDatagram(w.epB, forged, w.outA);
  w.moveBtoA();
  EXPECT_TRUE(w.outA.sent.empty());  // a cookie alone sends nothing

  // The retry carries MAC2 and is answered; the data follows.
  w.clock.advance(5400ms);
  w.a.tick(w.outA);
  ASSERT_EQ(w.outA.count(kTypeInitiation), 1u);
  auto withMac2 = w.outA.sent.at(0).bytes;
  w.moveAtoB();
  ASSERT_EQ(w.outB.count(kTypeResponse), 1u) << "B answered";
  w.moveBtoA();
  // A is under load as well and asks B for a cookie instead.
  EXPECT_FALSE(w.a.peer(w.pubB)->hasSession);
  EXPECT_EQ(w.outA.count(kTypeCookieReply), 1u);
  w.pump();
  w.clock.advance(5400ms);
  w.a.tick(w.outA);
  w.pump();
  EXPECT_TRUE(w.a.peer(w.pubB)->hasSession);
  ASSERT_EQ(w.outB.delivered.size(), 1u);

  // The same MAC2 from another address earns only another cookie reply.
  w.outB.clear();
  w.b.receiveDatagram(*Endpoint::parse("192.0.2.77:51820"), withMac2, w.outB);
  ASSERT_EQ(w.outB.sent.size(), 1u);
  EXPECT_EQ(w.outB.sent[0].type(), kTypeCookieReply);
  EXPECT_EQ(w.b.peer(w.pubA)->endpoint, w.epA);
  (void)initiation;
}

TEST(EngineCookies, LoadThresholdSwitchesCookiesOn) {
  EngineOptions opts;
  opts.handshakeLoadThreshold = 3;
  EnginePair w(opts);
  EXPECT_FALSE(w.b.underLoad());
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  auto initiation = w.outA.sent.at(0).bytes;
  w.outA.clear();
  // Replays still count toward load once their MAC1 is valid.
  for (int i = 0; i < 3; ++i) {
    auto copy = initiation;
    w.b.receiveDatagram(w.epA, copy, w.outB);
  }
  EXPECT_TRUE(w.b.underLoad());
  w.outB.clear();
  auto copy = initiation;
  w.b.receiveDatagram(w.epA, copy, w.outB);
  ASSERT_EQ(w.outB.sent.size(), 1u);
  EXPECT_EQ(w.outB.sent[0].type(), kTypeCookieReply);
  w.clock.advance(2s);
  EXPECT_FALSE(w.b.underLoad());
}

}  // namespace
}  // namespace qv::wg

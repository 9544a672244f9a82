// Malformed, forged and replayed datagrams are dropped without any effect, and
// cookies are demanded when the engine is under load.
#include <gtest/gtest.h>

#include "test_support.h"
#include "wireguard/messages.h"
#include "wireguard/noise.h"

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

// A holder of a key B knows floods B with valid initiations from one address,
// and has a cookie for it. B answers no more than that address's share, while
// a peer at another address still gets its tunnel.
TEST(EngineCookies, FloodFromOneSourceIsLimitedWhileAPeerGetsItsTunnel) {
  EngineOptions opts;
  opts.handshakeLoadThreshold = 0;  // under load throughout
  EnginePair w(opts);
  const Endpoint flooderAt = *Endpoint::parse("198.51.100.9:4000");
  Identity flooder;
  flooder.privateKey = generatePrivate();
  flooder.publicKey = publicFromPrivate(flooder.privateKey);
  flooder.set = true;
  w.b.applyConfig(*parseSetConfig("public_key=" + test::hex(flooder.publicKey) + "\nallowed_ip=10.0.0.9/32\n"), w.outB);
  Handshake hs;
  hs.remoteStatic = w.pubB;
  ASSERT_TRUE(dh(hs.precomputedStaticStatic, flooder.privateKey, w.pubB));
  CookieGenerator macs;
  macs.init(w.pubB);
  uint64_t wall = w.clock.wallNanos();
  auto flood = [&] {
    std::vector<uint8_t> m(kInitiationSize);
    hs.localIndex = 7;
    wall += uint64_t(1) << 24;  // every one newer than the last
    EXPECT_TRUE(createInitiation(flooder, hs, tai64n(wall), m.data()));
    macs.addMacs(m, w.clock.now());
    w.b.receiveDatagram(flooderAt, m, w.outB);
  };
  // The first initiation earns the flooder its cookie.
  flood();
  ASSERT_EQ(w.outB.count(kTypeCookieReply), 1u);
  ASSERT_TRUE(macs.consumeReply(w.outB.sent[0].bytes.data(), w.clock.now()));
  w.outB.clear();

  // Moves datagrams between A and B until both are quiet; counts B's answers to the flooder.
  size_t answeredFlooder = 0;
  auto exchange = [&] {
    while (!w.outA.sent.empty() || !w.outB.sent.empty()) {
      w.moveAtoB();
      auto fromB = std::move(w.outB.sent);
      w.outB.sent.clear();
      for (auto& d : fromB) {
        if (d.to == flooderAt) answeredFlooder += d.type() == kTypeResponse;
        else w.a.receiveDatagram(w.epB, d.bytes, w.outA);
      }
    }
  };

  auto pkt = ipv4Packet("10.0.0.1", "10.0.0.2");
  ASSERT_EQ(w.a.sendPacket(pkt, w.outA), SendResult::Queued);
  Nanos elapsed{0};
  for (; elapsed < 30s && w.outB.delivered.empty(); elapsed += 5ms) {
    w.clock.advance(5ms);
    flood();  // 200 a second
    w.a.tick(w.outA);
    w.b.tick(w.outB);
    exchange();
  }
  ASSERT_EQ(w.outB.delivered.size(), 1u) << "A's tunnel came up during the flood";
  EXPECT_EQ(w.outB.delivered[0], pkt);
  EXPECT_TRUE(w.a.peer(w.pubB)->hasSession);
  // A burst of 5, then 20 a second.
  EXPECT_LE(answeredFlooder, 5 + 20 * size_t(elapsed / 1s + 1)) << "over " << elapsed.count() / 1'000'000 << " ms";
  EXPECT_GT(answeredFlooder, 0u);
}

// Answers to the engine's own initiations are not load: an engine that
// starts with many peers at once (a console with its fleet) gets every
// session on the first try instead of demanding cookies of its own answers.
TEST(EngineCookies, AnswersToOwnInitiationsAreNotLoad) {
  EngineOptions opts;
  opts.handshakeLoadThreshold = 3;
  test::FakeClock clock;
  Secret32 privA = generatePrivate();
  PublicKey pubA = publicFromPrivate(privA);
  Endpoint epA = *Endpoint::parse("192.0.2.1:51820");
  Engine a(clock, opts);
  test::RecordingOutput outA;
  struct Far {
    PublicKey pub;
    Endpoint ep;
    std::unique_ptr<Engine> engine;
    test::RecordingOutput out;
  };
  std::vector<Far> far(8);
  std::string textA = "private_key=" + test::hex(privA) + "\n";
  for (size_t i = 0; i < far.size(); ++i) {
    Secret32 priv = generatePrivate();
    far[i].pub = publicFromPrivate(priv);
    far[i].ep = *Endpoint::parse("192.0.2." + std::to_string(10 + i) + ":51820");
    far[i].engine = std::make_unique<Engine>(clock, opts);
    auto cfg = parseSetConfig("private_key=" + test::hex(priv) + "\npublic_key=" + test::hex(pubA) +
                              "\nallowed_ip=10.0.0.1/32\n");
    ASSERT_TRUE(cfg);
    far[i].engine->applyConfig(*cfg, far[i].out);
    textA += "public_key=" + test::hex(far[i].pub) + "\nallowed_ip=10.0.1." + std::to_string(i + 1) +
             "/32\nendpoint=" + far[i].ep.str() + "\n";
  }
  auto cfgA = parseSetConfig(textA);
  ASSERT_TRUE(cfgA);
  a.applyConfig(*cfgA, outA);
  for (size_t i = 0; i < far.size(); ++i)
    a.sendPacket(ipv4Packet("10.0.0.1", ("10.0.1." + std::to_string(i + 1)).c_str()), outA);
  for (auto& d : outA.sent)
    for (auto& f : far)
      if (d.to == f.ep) f.engine->receiveDatagram(epA, d.bytes, f.out);
  outA.clear();
  for (auto& f : far)
    for (auto& d : f.out.sent) a.receiveDatagram(f.ep, d.bytes, outA);
  EXPECT_FALSE(a.underLoad());
  EXPECT_EQ(outA.count(kTypeCookieReply), 0u);
  for (auto& f : far) EXPECT_TRUE(a.peer(f.pub)->hasSession) << f.ep.str();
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

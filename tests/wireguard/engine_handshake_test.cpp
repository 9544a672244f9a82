// Handshake, data in both directions, routing, source checks and roaming
// between two engines wired together in memory.
#include <gtest/gtest.h>

#include "test_support.h"
#include "wireguard/messages.h"

namespace qv::wg {
namespace {

using namespace std::chrono_literals;
using test::EnginePair;
using test::ipv4Packet;
using test::ipv6Packet;

TEST(EngineHandshake, DataFlowsBothWays) {
  EnginePair w;
  auto pkt = ipv4Packet("10.0.0.1", "10.0.0.2", 33);
  ASSERT_EQ(w.a.sendPacket(pkt, w.outA), SendResult::Queued);
  ASSERT_EQ(w.outA.sent.size(), 1u);
  EXPECT_EQ(w.outA.sent[0].type(), kTypeInitiation);
  EXPECT_EQ(w.outA.sent[0].bytes.size(), kInitiationSize);

  w.moveAtoB();
  ASSERT_EQ(w.outB.sent.size(), 1u);
  EXPECT_EQ(w.outB.sent[0].type(), kTypeResponse);
  EXPECT_EQ(w.outB.sent[0].bytes.size(), kResponseSize);
  w.moveBtoA();
  // The queued packet goes out under the new session, padded to 16 bytes.
  ASSERT_EQ(w.outA.sent.size(), 1u);
  EXPECT_EQ(w.outA.sent[0].type(), kTypeTransport);
  EXPECT_EQ(w.outA.sent[0].bytes.size(), kTransportMinSize + 64);
  w.moveAtoB();
  ASSERT_EQ(w.outB.delivered.size(), 1u);
  EXPECT_EQ(w.outB.delivered[0], pkt);

  // B learned A's endpoint from the handshake and answers directly, over IPv6 too.
  auto back = ipv6Packet("fd00::2", "fd00::1", 100);
  EXPECT_EQ(w.b.sendPacket(back, w.outB), SendResult::Sent);
  w.moveBtoA();
  ASSERT_EQ(w.outA.delivered.size(), 1u);
  EXPECT_EQ(w.outA.delivered[0], back);

  auto sa = w.a.peer(w.pubB), sb = w.b.peer(w.pubA);
  EXPECT_TRUE(sa->hasSession);
  EXPECT_TRUE(sb->hasSession);
  EXPECT_NE(sa->lastHandshakeWallNanos, 0u);
  EXPECT_GT(sa->txBytes, 0u);
  EXPECT_GT(sb->rxBytes, 0u);
}

TEST(EngineHandshake, ResponderHoldsDataUntilInitiatorConfirms) {
  EnginePair w;
  ASSERT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA), SendResult::Queued);
  w.moveAtoB();  // B answered; its new session is not confirmed yet
  auto early = ipv4Packet("10.0.0.2", "10.0.0.1", 5);
  EXPECT_EQ(w.b.sendPacket(early, w.outB), SendResult::Queued);
  EXPECT_EQ(w.outB.count(kTypeTransport), 0u);
  w.moveBtoA();
  w.moveAtoB();  // A's data confirms the session; B sends what waited
  EXPECT_EQ(w.outB.delivered.size(), 1u);
  EXPECT_EQ(w.outB.count(kTypeTransport), 1u);
  w.moveBtoA();
  ASSERT_EQ(w.outA.delivered.size(), 1u);
  EXPECT_EQ(w.outA.delivered[0], early);
}

TEST(EngineHandshake, SimultaneousInitiationsSettle) {
  EnginePair w({}, /*bKnowsEndpointOfA=*/true);
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB);
  w.pump();
  // Crossed initiations replace each other's state; the jittered retries sort it out.
  for (int i = 0; i < 3000 && !(w.a.peer(w.pubB)->hasSession && w.b.peer(w.pubA)->hasSession); ++i) {
    w.clock.advance(10ms);
    w.a.tick(w.outA);
    w.b.tick(w.outB);
    w.pump();
  }
  EXPECT_TRUE(w.a.peer(w.pubB)->hasSession);
  EXPECT_TRUE(w.b.peer(w.pubA)->hasSession);
  EXPECT_EQ(w.outA.delivered.size(), 1u);
  EXPECT_EQ(w.outB.delivered.size(), 1u);
}

TEST(EngineHandshake, PresharedKeyMustMatch) {
  EnginePair w;
  DeviceConfig psk;
  psk.peers.emplace_back().publicKey = w.pubB;
  psk.peers[0].presharedKey = generatePrivate();
  w.a.applyConfig(psk, w.outA);
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  w.pump();
  EXPECT_FALSE(w.a.peer(w.pubB)->hasSession);  // B cannot make a response A accepts
  EXPECT_TRUE(w.outB.delivered.empty());

  psk.peers[0].publicKey = w.pubA;
  w.b.applyConfig(psk, w.outB);
  w.clock.advance(6s);
  w.a.tick(w.outA);  // the retry
  w.pump();
  EXPECT_TRUE(w.a.peer(w.pubB)->hasSession);
  EXPECT_EQ(w.outB.delivered.size(), 1u);
}

TEST(EngineHandshake, ReorderedTransportIsDeliveredOnceEach) {
  EnginePair w;
  w.handshake();
  w.outA.clear();
  for (int i = 0; i < 50; ++i) w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2", 8, static_cast<uint8_t>(i)), w.outA);
  auto sent = w.outA.sent;
  w.outA.clear();
  for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
    auto copy = it->bytes;
    w.b.receiveDatagram(w.epA, copy, w.outB);
  }
  ASSERT_EQ(w.outB.delivered.size(), 50u);
  EXPECT_EQ(w.outB.delivered.front().back(), 49);
  for (auto& d : sent) w.b.receiveDatagram(w.epA, d.bytes, w.outB);
  EXPECT_EQ(w.outB.delivered.size(), 50u);
}

TEST(EngineRouting, DestinationPicksPeerAndSourceIsChecked) {
  EnginePair w;
  w.handshake();
  EXPECT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.3"), w.outA), SendResult::NoRoute);
  EXPECT_EQ(w.a.sendPacket(ipv6Packet("fd00::1", "fd00::3"), w.outA), SendResult::NoRoute);
  std::vector<uint8_t> junk(30, 0x11);
  EXPECT_EQ(w.a.sendPacket(junk, w.outA), SendResult::Invalid);
  EXPECT_TRUE(w.outA.sent.empty());

  // B sends packets whose source A did not allow for B: A drops them.
  for (auto spoofed : {ipv4Packet("10.0.0.99", "10.0.0.1"), ipv6Packet("fd00::99", "fd00::1")}) {
    EXPECT_EQ(w.b.sendPacket(spoofed, w.outB), SendResult::Sent);
    w.moveBtoA();
    EXPECT_TRUE(w.outA.delivered.empty());
  }
  // A packet with an allowed source still passes.
  w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB);
  w.moveBtoA();
  EXPECT_EQ(w.outA.delivered.size(), 1u);

  // replace_allowed_ips moves the route away.
  auto cfg = parseSetConfig("public_key=" + test::hex(w.pubB) + "\nreplace_allowed_ips=true\nallowed_ip=10.9.0.0/16\n");
  w.a.applyConfig(*cfg, w.outA);
  EXPECT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA), SendResult::NoRoute);
  EXPECT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.9.3.4"), w.outA), SendResult::Sent);
}

TEST(EngineRouting, EndpointRoamsOnlyWithAuthenticatedPackets) {
  EnginePair w;
  w.handshake();
  Endpoint moved = *Endpoint::parse("198.51.100.7:40000");

  // A forged transport message from elsewhere changes nothing.
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  auto forged = w.outA.sent.back().bytes;
  w.outA.clear();
  forged[20] ^= 0xFF;
  w.b.receiveDatagram(moved, forged, w.outB);
  EXPECT_EQ(w.b.peer(w.pubA)->endpoint, w.epA);

  // A genuine one from the new address moves B's idea of where A is.
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  auto genuine = w.outA.sent.back().bytes;
  w.outA.clear();
  w.b.receiveDatagram(moved, genuine, w.outB);
  EXPECT_EQ(w.outB.delivered.size(), 1u);
  EXPECT_EQ(w.b.peer(w.pubA)->endpoint, moved);
  w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB);
  ASSERT_EQ(w.outB.sent.size(), 1u);
  EXPECT_EQ(w.outB.sent[0].to, moved);
}

TEST(EngineConfig, RemovingPeerAndChangingKeyDropSessions) {
  EnginePair w;
  w.handshake();
  ASSERT_GT(w.a.peer(w.pubB)->keypairs, 0u);

  DeviceConfig newKey;
  newKey.privateKey = generatePrivate();
  w.a.applyConfig(newKey, w.outA);
  EXPECT_EQ(w.a.peer(w.pubB)->keypairs, 0u);
  EXPECT_NE(*w.a.publicKey(), w.pubA);

  auto cfg = parseSetConfig("public_key=" + test::hex(w.pubA) + "\nremove=true\n");
  w.b.applyConfig(*cfg, w.outB);
  EXPECT_FALSE(w.b.peer(w.pubA).has_value());
  EXPECT_EQ(w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB), SendResult::NoRoute);

  // A peer with our own public key is not added.
  auto self = parseSetConfig("public_key=" + test::hex(*w.b.publicKey()) + "\nallowed_ip=10.5.0.0/16\n");
  w.b.applyConfig(*self, w.outB);
  EXPECT_TRUE(w.b.peers().empty());
}

// Index 0 stands for "no handshake index": were it handed out, removing the
// peer would leave it behind, naming a peer that no longer exists.
TEST(EngineConfig, IndexZeroIsNeverHandedOut) {
  EngineOptions opts;
  // Every other draw is 0.
  opts.indexSource = [n = uint32_t(0)]() mutable { return ++n % 2 ? 0 : n; };
  EnginePair w(opts);
  ASSERT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA), SendResult::Queued);
  ASSERT_EQ(w.outA.count(kTypeInitiation), 1u);
  EXPECT_NE(loadLe32(w.outA.sent[0].bytes.data() + init::sender), 0u);
  w.moveAtoB();
  ASSERT_EQ(w.outB.count(kTypeResponse), 1u);
  EXPECT_NE(loadLe32(w.outB.sent[0].bytes.data() + resp::sender), 0u);

  // A forgets B while the handshake is still open; B's answer must find nothing.
  w.a.applyConfig(*parseSetConfig("public_key=" + test::hex(w.pubB) + "\nremove=true\n"), w.outA);
  w.moveBtoA();
  EXPECT_TRUE(w.outA.sent.empty());
  EXPECT_TRUE(w.a.peers().empty());

  // A session set up afterwards carries data under indices that are not 0 either.
  w.a.applyConfig(*parseSetConfig("public_key=" + test::hex(w.pubB) + "\nallowed_ip=10.0.0.2/32\nendpoint=" +
                                  w.epB.str() + "\n"),
                  w.outA);
  w.clock.advance(1s);
  w.handshake();
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  ASSERT_EQ(w.outA.count(kTypeTransport), 1u);
  EXPECT_NE(loadLe32(w.outA.sent[0].bytes.data() + data::receiver), 0u);
  w.moveAtoB();
  EXPECT_EQ(w.outB.delivered.size(), 1u);
}

TEST(EngineConfig, WipeForgetsEverything) {
  EnginePair w;
  w.handshake();
  w.a.wipe();
  EXPECT_FALSE(w.a.publicKey().has_value());
  EXPECT_EQ(w.a.peer(w.pubB)->keypairs, 0u);
  // Without a key nothing is accepted any more.
  w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB);
  w.moveBtoA();
  EXPECT_TRUE(w.outA.delivered.empty());
  EXPECT_TRUE(w.outA.sent.empty());
}

}  // namespace
}  // namespace qv::wg

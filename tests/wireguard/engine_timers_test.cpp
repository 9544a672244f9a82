// The protocol's timers, driven by the test's clock.
#include <gtest/gtest.h>

#include "test_support.h"
#include "wireguard/messages.h"

namespace qv::wg {
namespace {

using namespace std::chrono_literals;
using test::EnginePair;
using test::ipv4Packet;

// Advances the clock in steps, ticking both engines, without moving datagrams.
void runFor(EnginePair& w, Nanos total, Nanos step = 100ms) {
  for (Nanos t{0}; t < total; t += step) {
    w.clock.advance(step);
    w.a.tick(w.outA);
    w.b.tick(w.outB);
  }
}

TEST(EngineTimers, RetryWithJitterThenGiveUp) {
  EnginePair w;
  ASSERT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA), SendResult::Queued);
  ASSERT_EQ(w.outA.count(kTypeInitiation), 1u);
  EXPECT_EQ(w.b.nextDeadline(), Nanos::max()) << "the side that sent nothing has no timer armed";
  Nanos firstDeadline = w.a.nextDeadline() - w.clock.now();
  EXPECT_GE(firstDeadline, 5s);
  EXPECT_LT(firstDeadline, 5334ms);

  runFor(w, 4990ms, 10ms);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 1u);  // nothing before REKEY_TIMEOUT
  runFor(w, 350ms, 10ms);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 2u);  // one retry within the jitter
  EXPECT_EQ(w.a.peer(w.pubB)->handshakeAttempts, 1u);

  // Retries continue until REKEY_ATTEMPT_TIME has passed, then stop.
  runFor(w, 110s);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 19u);  // 90 s / 5 s retries after the first
  auto st = w.a.peer(w.pubB);
  EXPECT_EQ(st->stagedPackets, 0u);
  EXPECT_FALSE(st->hasSession);
  runFor(w, 60s, 1s);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 19u);

  // New data starts a fresh round.
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 20u);
  EXPECT_EQ(w.a.peer(w.pubB)->handshakeAttempts, 0u);
}

// Packets sent before the first handshake wait, up to a limit: the oldest
// go first, and the newest arrive, in order, once the session is up.
TEST(EngineTimers, StagedPacketsBeyondTheLimitDropTheOldest) {
  EngineOptions opts;
  opts.maxStagedPackets = 3;
  EnginePair w(opts);
  for (uint8_t i = 1; i <= 5; ++i)
    EXPECT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2", 20, i), w.outA), SendResult::Queued) << int(i);
  EXPECT_EQ(w.a.peer(w.pubB)->stagedPackets, 3u);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 1u);
  w.pump();
  ASSERT_EQ(w.outB.delivered.size(), 3u);
  for (size_t k = 0; k < 3; ++k)
    EXPECT_EQ(w.outB.delivered[k], ipv4Packet("10.0.0.1", "10.0.0.2", 20, static_cast<uint8_t>(3 + k))) << k;
  EXPECT_EQ(w.a.peer(w.pubB)->stagedPackets, 0u);
}

TEST(EngineTimers, InitiatorRekeysAfterTimeAndRejectsOldSessions) {
  EngineOptions opts;
  opts.rekeyAfterTimeJitterMax = 0s;  // the exact moment; the spread has a test of its own
  EnginePair w(opts);
  w.handshake();
  w.outA.clear();
  w.clock.advance(119s);
  EXPECT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA), SendResult::Sent);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 0u);
  w.outA.clear();
  // The responder never starts a rekey just because time passed...
  w.clock.advance(2s);
  w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB);
  EXPECT_EQ(w.outB.count(kTypeInitiation), 0u);
  w.outB.clear();
  // ...the initiator does, while still sending on the old session.
  EXPECT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA), SendResult::Sent);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 1u);
  EXPECT_EQ(w.outA.count(kTypeTransport), 1u);

  // Unanswered, the old session is refused after REJECT_AFTER_TIME: data waits.
  w.outA.clear();
  w.clock.advance(60s);
  EXPECT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA), SendResult::Queued);
  EXPECT_EQ(w.outA.count(kTypeTransport), 0u);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 1u);
  w.pump();
  EXPECT_TRUE(w.a.peer(w.pubB)->hasSession);
  EXPECT_EQ(w.outB.delivered.size(), 1u);
}

TEST(EngineTimers, ResponderRefusesStaleSessionAndInitiatorRekeysWhenReceiving) {
  EnginePair w;
  w.handshake();
  w.outA.clear();
  // Near the end of the session the initiator rekeys when data arrives.
  w.clock.advance(166s);
  w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB);
  w.moveBtoA();
  EXPECT_EQ(w.outA.delivered.size(), 1u);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 1u);
  w.outA.clear();
  // A transport message older than REJECT_AFTER_TIME is not accepted.
  w.clock.advance(15s);
  w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB);
  EXPECT_EQ(w.outB.count(kTypeTransport), 0u);
}

TEST(EngineTimers, RekeyAndRejectAfterMessages) {
  EngineOptions opts;
  opts.rekeyAfterMessages = 5;
  opts.rejectAfterMessages = 12;
  EnginePair w(opts);
  w.handshake();  // counter 0 used
  w.outA.clear();
  w.clock.advance(6s);  // past the handshake rate limit
  for (int i = 0; i < 4; ++i) w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 0u);
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);  // next counter 6 > 5
  EXPECT_EQ(w.outA.count(kTypeInitiation), 1u);
  for (int i = 0; i < 6; ++i) w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  EXPECT_EQ(w.outA.count(kTypeTransport), 11u);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 1u) << "one initiation per REKEY_TIMEOUT, however many sends";
  // Counter 12 would reach REJECT_AFTER_MESSAGES: the packet waits for new keys.
  EXPECT_EQ(w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA), SendResult::Queued);
  EXPECT_EQ(w.outA.count(kTypeTransport), 11u);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 1u);
  // Once REKEY_TIMEOUT has passed, the next try sends the next initiation.
  w.clock.advance(5s);
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 2u);
}

TEST(EngineTimers, KeysZeroedAfterThreeRejectTimes) {
  EnginePair w;
  w.handshake();
  ASSERT_GT(w.a.peer(w.pubB)->keypairs, 0u);
  ASSERT_GT(w.b.peer(w.pubA)->keypairs, 0u);
  // Keep datagrams from flowing so no new session begins.
  runFor(w, 539s, 1s);
  w.outA.clear();
  w.outB.clear();
  EXPECT_GT(w.a.peer(w.pubB)->keypairs, 0u);
  runFor(w, 2s, 1s);
  EXPECT_EQ(w.a.peer(w.pubB)->keypairs, 0u);
  EXPECT_EQ(w.b.peer(w.pubA)->keypairs, 0u);
  EXPECT_EQ(w.a.nextDeadline(), Nanos::max());
}

TEST(EngineTimers, PassiveKeepaliveAfterReceivingData) {
  EnginePair w;
  w.handshake();
  w.outB.clear();
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  w.moveAtoB();
  runFor(w, 9900ms);
  EXPECT_TRUE(w.outB.sent.empty());
  runFor(w, 200ms);
  ASSERT_EQ(w.outB.sent.size(), 1u);
  EXPECT_EQ(w.outB.sent[0].bytes.size(), kTransportMinSize);  // empty payload

  // When B answers with data itself, no keepalive is needed.
  w.outB.clear();
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  w.moveAtoB();
  w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB);
  w.outB.clear();
  runFor(w, 11s);
  EXPECT_TRUE(w.outB.sent.empty());
}

TEST(EngineTimers, NewHandshakeWhenSentDataIsNotAnswered) {
  EnginePair w;
  w.handshake();
  w.outA.clear();
  w.a.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), w.outA);
  w.outA.clear();  // lost on the way
  runFor(w, 14900ms);
  EXPECT_EQ(w.outA.count(kTypeInitiation), 0u);
  runFor(w, 500ms);  // KEEPALIVE_TIMEOUT + REKEY_TIMEOUT + jitter
  EXPECT_EQ(w.outA.count(kTypeInitiation), 1u);
}

// An initiation from the peer proves that it is alive: it stops the timer
// that unanswered data armed, so no needless handshake of our own follows.
TEST(EngineTimers, ConsumedInitiationCountsAsHearingFromThePeer) {
  EnginePair w;
  w.handshake();
  w.outA.clear();
  ASSERT_EQ(w.b.sendPacket(ipv4Packet("10.0.0.2", "10.0.0.1"), w.outB), SendResult::Sent);
  w.outB.clear();  // lost: A has restarted and forgotten the session

  // The restarted A starts a handshake 5 s later; the data that confirms it is lost.
  Engine restarted(w.clock);
  test::RecordingOutput outR;
  restarted.applyConfig(*parseSetConfig("private_key=" + test::hex(w.privA) + "\npublic_key=" + test::hex(w.pubB) +
                                        "\nallowed_ip=10.0.0.2/32\nendpoint=" + w.epB.str() + "\n"),
                        outR);
  w.clock.advance(5s);
  restarted.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), outR);
  ASSERT_EQ(outR.count(kTypeInitiation), 1u);
  w.b.receiveDatagram(w.epA, outR.sent[0].bytes, w.outB);
  ASSERT_EQ(w.outB.count(kTypeResponse), 1u);
  restarted.receiveDatagram(w.epB, w.outB.sent[0].bytes, outR);
  EXPECT_EQ(outR.count(kTypeTransport), 1u);
  outR.clear();
  w.outB.clear();

  // Past the time B's unanswered data would have started a handshake.
  for (int i = 0; i < 200; ++i) {
    w.clock.advance(100ms);
    w.b.tick(w.outB);
  }
  EXPECT_EQ(w.outB.count(kTypeInitiation), 0u);

  // A's next packet confirms the session B answered.
  restarted.sendPacket(ipv4Packet("10.0.0.1", "10.0.0.2"), outR);
  ASSERT_EQ(outR.count(kTypeTransport), 1u);
  w.b.receiveDatagram(w.epA, outR.sent[0].bytes, w.outB);
  EXPECT_EQ(w.outB.delivered.size(), 1u);
}

TEST(EngineTimers, PersistentKeepalive) {
  EnginePair w;
  w.a.applyConfig(*parseSetConfig("public_key=" + test::hex(w.pubB) + "\npersistent_keepalive_interval=25\n"), w.outA);
  // Turning it on starts the handshake at once.
  ASSERT_EQ(w.outA.count(kTypeInitiation), 1u);
  w.pump();
  EXPECT_TRUE(w.a.peer(w.pubB)->hasSession);
  EXPECT_EQ(w.a.peer(w.pubB)->persistentKeepalive, 25);
  w.outA.clear();
  runFor(w, 24900ms);
  EXPECT_EQ(w.outA.count(kTypeTransport), 0u);
  runFor(w, 200ms);
  ASSERT_EQ(w.outA.count(kTypeTransport), 1u);
  EXPECT_EQ(w.outA.sent.back().bytes.size(), kTransportMinSize);
  w.moveAtoB();
  runFor(w, 25s);
  EXPECT_EQ(w.outA.count(kTypeTransport), 1u);

  // Interval 0 turns it off.
  w.a.applyConfig(*parseSetConfig("public_key=" + test::hex(w.pubB) + "\npersistent_keepalive_interval=0\n"), w.outA);
  w.outA.clear();
  runFor(w, 60s, 1s);
  EXPECT_EQ(w.outA.count(kTypeTransport), 0u);
}

}  // namespace
}  // namespace qv::wg

// The stack against a far side played by hand: packets lwIP sends are read
// from the output function and answers are built and fed back with input().
// Nothing leaves the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>

#include "hand_played.h"
#include "netstack/lwip.h"

namespace {

using namespace qvtest;

TEST(NetStackLife, OneStackAtATimeAndAnotherAfterIt) {
  auto a = NetStack::create(config(kLocal));
  ASSERT_TRUE(a) << a.error().text();
  auto b = NetStack::create(config("10.98.0.3"));
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().text(), "a userspace network stack already runs in this process");
  a->reset();
  auto c = NetStack::create(config("10.98.0.3"));
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ((*c)->address(), "10.98.0.3");
}

TEST(NetStackLife, RejectsBadSettings) {
  struct Case {
    NetStackConfig cfg;
    std::string err;
  };
  const Case cases[] = {
      {config(""), "invalid local IPv4 address \"\""},
      {config("10.0.0.300"), "invalid local IPv4 address \"10.0.0.300\""},
      {config("fd00::1"), "invalid local IPv4 address \"fd00::1\""},
      {config("10.0.0.1", 33), "invalid prefix length 33"},
      {config("10.0.0.1", -1), "invalid prefix length -1"},
      {config("10.0.0.1", 32, 1420, "fd00::zz"), "invalid local IPv6 address \"fd00::zz\""},
      {config("10.0.0.1", 32, 100), "invalid MTU 100"},
      {config("10.0.0.1", 32, 1200, "fd00::1"), "invalid MTU 1200"},
      {config("10.0.0.1", 32, 70000), "invalid MTU 70000"},
  };
  for (const auto& c : cases) {
    auto r = NetStack::create(c.cfg);
    ASSERT_FALSE(r) << c.err;
    EXPECT_EQ(r.error().text(), c.err);
  }
  // A refused setting leaves no stack behind.
  EXPECT_TRUE(NetStack::create(config(kLocal)));
}

TEST_F(NetStackTest, AnswersPing) {
  wire->inject(pingFromPeer(77, 3, "ping"));
  auto pkt = wire->waitFor([](std::span<const std::uint8_t> p) { return parseIcmpEcho(p).has_value(); });
  auto e = *parseIcmpEcho(pkt);
  EXPECT_TRUE(e.reply);
  EXPECT_EQ(e.src, ip4(kLocal));
  EXPECT_EQ(e.dst, ip4(kPeer));
  EXPECT_EQ(e.id, 77);
  EXPECT_EQ(e.seq, 3);
  EXPECT_EQ(e.payload, (Bytes{'p', 'i', 'n', 'g'}));
}

TEST_F(NetStackTest, IgnoresGarbageInput) {
  const Bytes junk[] = {{0x45}, Bytes(20, 0), Bytes(1500, 0xFF), {0x60, 0, 0, 0}};
  for (const auto& j : junk) stack->input(j);
  EXPECT_FALSE(stack->input({}));
  // Still alive: it answers a ping after the junk.
  wire->inject(pingFromPeer(1, 1));
  auto pkt = wire->waitFor([](std::span<const std::uint8_t> p) { return parseIcmpEcho(p).has_value(); });
  EXPECT_TRUE(parseIcmpEcho(pkt)->reply);
}

// IPv6 packets that announce an extension header (hop-by-hop, destination
// options, routing, fragment) and end with the fixed header: dropped without
// reading past their end (the address sanitizer build sees any over-read).
TEST(NetStackLife, DropsIpv6ExtensionHeadersCutShort) {
  auto st = NetStack::create(config(kLocal, 24, 1420, "fd97::2"));
  ASSERT_TRUE(st) << st.error().text();
  Wire wire(**st);
  for (std::uint8_t next : {0, 60, 43, 44}) {
    Bytes pkt(40, 0);
    pkt[0] = 0x60;
    pkt[6] = next;  // payload length 0: nothing follows the fixed header
    pkt[7] = 64;
    pkt[8] = 0xfd, pkt[9] = 0x97, pkt[23] = 1;   // from fd97::1
    pkt[24] = 0xfd, pkt[25] = 0x97, pkt[39] = 2;  // to fd97::2
    (*st)->input(pkt);
  }
  // A whole hop-by-hop header whose last option's length byte would lie
  // just past its end (and past the packet's).
  const char* lastOption =
      "600000000010004097fd3c002070000000fd8c5100000001fd97000000000000000000000000000200010800000000000000000000000018";
  Bytes pkt(std::strlen(lastOption) / 2);
  for (std::size_t i = 0; i < pkt.size(); ++i) pkt[i] = std::uint8_t(std::stoi(std::string(lastOption + 2 * i, 2), nullptr, 16));
  (*st)->input(pkt);
  wire.inject(pingFromPeer(1, 1));
  auto echo = wire.waitFor([](std::span<const std::uint8_t> p) { return parseIcmpEcho(p).has_value(); });
  EXPECT_TRUE(parseIcmpEcho(echo)->reply);
}

// TCP segments whose options end with the kind of an option that has a
// length byte (timestamps, window scale, an unknown kind): the stack stops
// at the kind instead of reading the length one byte past the header and
// the packet (the address sanitizer build sees any over-read).
TEST(NetStackLife, TcpOptionsEndingWithAKindAreNotReadPastTheirEnd) {
  auto st = NetStack::create(config(kLocal, 24));
  ASSERT_TRUE(st) << st.error().text();
  Wire wire(**st);
  auto listener = (*st)->listenTcp(80);
  ASSERT_TRUE(listener) << listener.error().text();
  for (Bytes lastOptions : {Bytes{1, 1, 1, 8}, Bytes{1, 1, 1, 3}, Bytes{2, 4, 5, 0xb4, 1, 1, 1, 0xff}}) {
    TcpSeg syn = fromPeer(40000, 80, 1000, 0, SYN);
    syn.mss = 1400;
    Bytes pkt = buildTcp(syn);  // 20 bytes of IP, 24 of TCP with the MSS option
    ASSERT_EQ(pkt.size(), 44u);
    pkt.resize(40);
    pkt.insert(pkt.end(), lastOptions.begin(), lastOptions.end());
    pkt[2] = 0, pkt[3] = std::uint8_t(pkt.size());            // IP total length
    pkt[32] = std::uint8_t((20 + lastOptions.size()) / 4 << 4);  // TCP header length
    (*st)->input(pkt);
  }
  wire.inject(pingFromPeer(1, 1));
  auto echo = wire.waitFor([](std::span<const std::uint8_t> p) { return parseIcmpEcho(p).has_value(); });
  EXPECT_TRUE(parseIcmpEcho(echo)->reply);
}

namespace lwipthread {

// Runs nothing on lwIP's thread, so that everything queued there before has run.
void drain() {
  std::promise<void> done;
  ASSERT_EQ(tcpip_callback([](void* arg) { static_cast<std::promise<void>*>(arg)->set_value(); }, &done), ERR_OK);
  done.get_future().wait();
}

// Keeps lwIP's thread busy, without its core lock, until released: whatever
// is queued for the thread meanwhile waits in its mailbox.
class Hold {
 public:
  Hold() {
    EXPECT_EQ(tcpip_callback(
                  [](void* arg) {
                    auto* h = static_cast<Hold*>(arg);
                    UNLOCK_TCPIP_CORE();
                    h->entered_.set_value();
                    h->go_.get_future().wait();
                    LOCK_TCPIP_CORE();
                  },
                  this),
              ERR_OK);
    entered_.get_future().wait();
  }
  ~Hold() { release(); }
  void release() {
    if (released_) return;
    released_ = true;
    go_.set_value();
    drain();
  }

 private:
  std::promise<void> entered_, go_;
  bool released_ = false;
};

}  // namespace lwipthread

// A packet the stack sends to its own address waits in the interface's
// loopback queue, and lwIP's thread is asked to empty that queue later.
// Destroying the stack before then must leave that request harmless (the
// sanitizer build sees a read of the freed interface).
TEST(NetStackLife, LoopbackQueuedForLwipsThreadIsHarmlessWhenTheStackGoes) {
  auto first = NetStack::create(config(kLocal));
  ASSERT_TRUE(first) << first.error().text();
  {
    lwipthread::Hold hold;
    IcmpEcho e;
    e.src = ip4(kLocal);  // its answer goes to the stack itself
    e.dst = ip4(kLocal);
    e.id = 5;
    e.seq = 1;
    ASSERT_TRUE((*first)->input(buildIcmpEcho(e)));
    first->reset();
  }
  auto second = NetStack::create(config(kLocal));
  ASSERT_TRUE(second) << second.error().text();
  Wire wire(**second);
  wire.inject(pingFromPeer(6, 1));
  auto echo = wire.waitFor([](std::span<const std::uint8_t> p) { return parseIcmpEcho(p).has_value(); });
  EXPECT_EQ(parseIcmpEcho(echo)->id, 6);
}

// A responder that answers from inside the stack's output has its packets
// queued for lwIP's thread. Shutting the stack down while they wait there
// must leave them harmless: they are dropped, neither read from the freed
// stack (the sanitizer build sees that) nor fed to the next stack.
TEST(NetStackLife, PacketsQueuedForLwipsThreadAreDroppedWhenTheirStackGoes) {
  auto first = NetStack::create(config(kLocal));
  ASSERT_TRUE(first) << first.error().text();
  auto firstWire = std::make_unique<Wire>(**first);
  std::atomic<bool> queued{false};
  NetStack* firstStack = first->get();
  firstWire->setResponder([&](std::span<const std::uint8_t> p) {
    auto e = parseIcmpEcho(p);
    if (e && e->reply && e->seq == 1) queued = firstStack->input(pingFromPeer(9, 2));
  });
  lwipthread::Hold hold;
  firstWire->inject(pingFromPeer(9, 1));
  ASSERT_TRUE(queued.load());
  firstWire.reset();
  first->reset();

  auto second = NetStack::create(config(kLocal));
  ASSERT_TRUE(second) << second.error().text();
  std::atomic<int> seen{0};
  {
    Wire secondWire(**second);
    secondWire.setResponder([&](std::span<const std::uint8_t>) { ++seen; });
    hold.release();
    EXPECT_EQ(seen.load(), 0) << "a packet queued for the stack that went entered its successor";
    // The successor itself still takes packets from such a responder.
    secondWire.setResponder([&](std::span<const std::uint8_t> p) {
      auto e = parseIcmpEcho(p);
      if (e && e->reply && e->seq == 1) (*second)->input(pingFromPeer(10, 2));
    });
    secondWire.inject(pingFromPeer(10, 1));
    auto echo = secondWire.waitFor([](std::span<const std::uint8_t> p) {
      auto e = parseIcmpEcho(p);
      return e && e->reply && e->seq == 2;
    });
    EXPECT_EQ(parseIcmpEcho(echo)->id, 10);
  }
}

TEST_F(NetStackTest, DialRefusedWhenResetAnswersSyn) {
  wire->setResponder([this](std::span<const std::uint8_t> p) {
    auto s = parseTcp(p);
    if (!s || s->flags != SYN) return;
    TcpSeg rst = fromPeer(s->dport, s->sport, 0, s->seq + 1, RST | ACK);
    stack->input(buildTcp(rst));
  });
  auto r = get(io.spawn(stack->dialTcp(ctxFor(std::chrono::seconds(30)), kPeer, 81)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "dial tcp 10.98.0.1:81: connection refused");
  // The SYN carried an MSS that fits the interface's MTU (1420 - 40).
  auto syn = wire->waitTcp([](const TcpSeg& s) { return s.flags == SYN; });
  EXPECT_EQ(syn.dst, ip4(kPeer));
  EXPECT_EQ(syn.dport, 81);
  EXPECT_EQ(syn.mss, std::optional<std::uint16_t>(1380));
  EXPECT_EQ(stack->connectionCount(), 0u);
}

TEST_F(NetStackTest, DialEndsWithItsContext) {
  struct Case {
    const char* name;
    bool cancelOnSyn;
    qv::ErrKind kind;
    std::string text;
  };
  const Case cases[] = {
      {"deadline", false, qv::ErrKind::Timeout, "context deadline exceeded"},
      {"cancel", true, qv::ErrKind::Canceled, "context canceled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ctx ctx = c.cancelOnSyn ? Context::withCancel(Context::background()) : ctxFor(std::chrono::milliseconds(300));
    wire->setResponder([&](std::span<const std::uint8_t> p) {
      auto s = parseTcp(p);
      if (c.cancelOnSyn && s && s->flags == SYN) ctx->cancel();
    });
    auto r = get(io.spawn(stack->dialTcp(ctx, kPeer + ":82")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().text(), c.text);
    EXPECT_EQ(stack->connectionCount(), 0u);  // the attempt was aborted, not left retrying
    wire->setResponder(nullptr);
  }
}

TEST_F(NetStackTest, DialRejectsBadAddresses) {
  struct Case {
    std::string addr;
    std::string err;
  };
  const Case cases[] = {
      {"10.98.0.1", "dial tcp 10.98.0.1: address must be ip:port"},
      {"10.98.0.1:0", "dial tcp 10.98.0.1:0: address must be ip:port"},
      {"10.98.0.1:65536", "dial tcp 10.98.0.1:65536: address must be ip:port"},
      {"10.98.0.1:http", "dial tcp 10.98.0.1:http: address must be ip:port"},
      {"agent.example:443", "dial tcp agent.example:443: not an IP address"},
      {"[fd00::zz]:443", "dial tcp [fd00::zz]:443: not an IP address"},
  };
  for (const auto& c : cases) {
    auto r = get(io.spawn(stack->dialTcp(ctxFor(std::chrono::seconds(5)), c.addr)));
    ASSERT_FALSE(r) << c.addr;
    EXPECT_EQ(r.error().text(), c.err);
  }
}

TEST_F(NetStackTest, AcceptedConnectionCarriesDataAndReportsReset) {
  auto l = stack->listenTcp(8080);
  ASSERT_TRUE(l) << l.error().text();
  auto a = handshake(*l, 40000);
  EXPECT_EQ(a.stream.remoteAddress(), "10.98.0.1:40000");
  EXPECT_EQ(a.stream.localAddress(), "10.98.0.2:8080");

  injectData(40000, 8080, a, "hello");
  auto r1 = get(io.spawn(readSome(a.stream)));
  EXPECT_FALSE(r1.ec);
  EXPECT_EQ(r1.data, "hello");

  Bytes out{'w', 'o', 'r', 'l', 'd'};
  auto w = get(io.spawn(writeSome(a.stream, &out)));
  EXPECT_FALSE(w.first);
  EXPECT_EQ(w.second, 5u);
  auto seg = wire->waitTcp([](const TcpSeg& s) { return s.sport == 8080 && !s.payload.empty(); });
  EXPECT_EQ(seg.payload, out);
  EXPECT_EQ(seg.seq, a.ourNext);

  // A read waiting when the reset comes fails with it.
  auto pending = io.spawn(readSome(a.stream));
  TcpSeg rst = fromPeer(40000, 8080, a.peerNext, 0, RST);
  wire->inject(buildTcp(rst));
  auto r2 = get(pending);
  EXPECT_EQ(r2.ec, asio::error::connection_reset);
  auto w2 = get(io.spawn(writeSome(a.stream, &out)));
  EXPECT_EQ(w2.first, asio::error::connection_reset);
  EXPECT_EQ(stack->connectionCount(), 0u);
}

TEST_F(NetStackTest, ReadsDataBeforeEndOfStream) {
  auto l = stack->listenTcp(8081);
  ASSERT_TRUE(l);
  auto a = handshake(*l, 40001);
  injectData(40001, 8081, a, "last words", PSH | ACK | FIN);
  auto r1 = get(io.spawn(readSome(a.stream)));
  EXPECT_EQ(r1.data, "last words");
  auto r2 = get(io.spawn(readSome(a.stream)));
  EXPECT_EQ(r2.ec, asio::error::eof);
  // Reads smaller than what arrived take it piece by piece.
  auto b = handshake(*l, 40002);
  injectData(40002, 8081, b, "abcdef");
  EXPECT_EQ(get(io.spawn(readSome(b.stream, 4))).data, "abcd");
  EXPECT_EQ(get(io.spawn(readSome(b.stream, 4))).data, "ef");
}

TEST_F(NetStackTest, WriteWaitsForRoomInTheSendBuffer) {
  auto l = stack->listenTcp(8082);
  ASSERT_TRUE(l);
  auto a = handshake(*l, 40003);
  Bytes big(200000, 'x');
  auto w1 = get(io.spawn(writeSome(a.stream, &big)));
  ASSERT_FALSE(w1.first);
  EXPECT_GT(w1.second, 0u);
  EXPECT_LE(w1.second, 65535u);
  // The far side acknowledges nothing: writes go on until the send buffer
  // (megabytes) is full, then one waits.
  auto w2 = io.spawn(writeSome(a.stream, &big));
  std::size_t buffered = w1.second;
  for (int i = 0; i < 1000 && w2.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready; ++i) {
    auto done = w2.get();
    ASSERT_FALSE(done.first);
    buffered += done.second;
    w2 = io.spawn(writeSome(a.stream, &big));
  }
  ASSERT_EQ(w2.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_GE(buffered, std::size_t(1) << 20);  // far more than one unscaled window
  // Acknowledging what was sent makes room.
  auto seg = wire->waitTcp([](const TcpSeg& s) { return s.sport == 8082 && !s.payload.empty(); });
  TcpSeg ack = fromPeer(40003, 8082, a.peerNext, seg.seq + std::uint32_t(seg.payload.size()), ACK);
  wire->inject(buildTcp(ack));
  auto r = get(w2);
  EXPECT_FALSE(r.first);
  EXPECT_GT(r.second, 0u);
}

TEST_F(NetStackTest, ReadEndsWithItsContextAndStreamStaysUsable) {
  auto l = stack->listenTcp(8083);
  ASSERT_TRUE(l);
  auto a = handshake(*l, 40004);
  auto timed = [](Ctx ctx, Stream s) -> Task<Result<std::string>> {
    co_return co_await qv::runCtx<std::string>(ctx, [](Stream s) -> Task<Result<std::string>> {
      auto r = co_await readSome(s);
      if (r.ec) co_return qv::fail(r.ec.message());
      co_return r.data;
    }(s));
  };
  auto r = get(io.spawn(timed(ctxFor(std::chrono::milliseconds(200)), a.stream)));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(qv::ErrKind::Timeout));
  injectData(40004, 8083, a, "still here");
  EXPECT_EQ(get(io.spawn(readSome(a.stream))).data, "still here");
}

TEST_F(NetStackTest, ShutdownEndsEverything) {
  auto l = stack->listenTcp(8084);
  ASSERT_TRUE(l);
  auto a = handshake(*l, 40005);
  auto read = io.spawn(readSome(a.stream));
  auto accept = io.spawn(l->accept(ctxFor(std::chrono::seconds(30))));
  stack->shutdown();
  EXPECT_EQ(get(read).ec, asio::error::network_down);
  auto acc = get(accept);
  ASSERT_FALSE(acc);
  EXPECT_EQ(acc.error().text(), "accept tcp :8084: network stack is closed");
  auto d = get(io.spawn(stack->dialTcp(ctxFor(std::chrono::seconds(5)), kPeer, 80)));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().text(), "dial tcp 10.98.0.1:80: network stack is closed");
  auto l2 = stack->listenTcp(8085);
  ASSERT_FALSE(l2);
  EXPECT_EQ(l2.error().text(), "listen tcp :8085: network stack is closed");
  EXPECT_FALSE(stack->input(pingFromPeer(2, 2)));
  EXPECT_EQ(stack->connectionCount(), 0u);
}

TEST_F(NetStackTest, ListenRefusesPortInUse) {
  auto a = stack->listenTcp(8086);
  ASSERT_TRUE(a);
  auto b = stack->listenTcp(8086);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().text(), "listen tcp :8086: address already in use");
  a->close();
  EXPECT_TRUE(stack->listenTcp(8086));
  auto any = stack->listenTcp(0);
  ASSERT_TRUE(any);
  EXPECT_NE(any->port(), 0);
}

}  // namespace

// Two devices exchanging packets over UDP on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <mutex>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_support.h"
#include "wireguard/device.h"

namespace qv::wg {
namespace {

using namespace std::chrono_literals;
using test::hex;
using test::ipv4Packet;

// Collects what a device delivers and lets the test wait for it.
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::vector<uint8_t>> packets;

  Device::PacketHandler handler() {
    return [this](std::span<const uint8_t> p) {
      std::lock_guard lock(mu);
      packets.emplace_back(p.begin(), p.end());
      cv.notify_all();
    };
  }
  bool waitFor(size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 20s, [&] { return packets.size() >= n; });
  }
};

// A clock the test moves, read by the device's I/O thread.
class SteppedClock : public Clock {
 public:
  Nanos now() const override { return Nanos(ns_.load()); }
  uint64_t wallNanos() const override { return 1'700'000'000ULL * 1'000'000'000ULL + static_cast<uint64_t>(ns_.load()); }
  void advance(Nanos d) { ns_ += d.count(); }

 private:
  std::atomic<int64_t> ns_{std::chrono::nanoseconds(std::chrono::hours(1000)).count()};
};

// A UDP socket on 127.0.0.1 that only listens: a peer that never answers.
struct SilentPeer {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  uint16_t port = 0;
  SilentPeer() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~SilentPeer() { ::close(fd); }
  // The type byte of the next datagram; 0 when none came in 10 s.
  int next() {
    uint8_t buf[2048];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? buf[0] : 0;
  }
};

bool hasIpv6Loopback() {
  int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

struct DevicePair {
  Secret32 privA = generatePrivate(), privB = generatePrivate();
  PublicKey pubA = publicFromPrivate(privA), pubB = publicFromPrivate(privB);
  Device a, b;
  Inbox inA, inB;

  explicit DevicePair(const char* host = "127.0.0.1") : DevicePair(nullptr, host) {}
  explicit DevicePair(const Clock* clock, const char* host = "127.0.0.1")
      : a(withClock(clock)), b(withClock(clock)) {
    a.setPacketHandler(inA.handler());
    b.setPacketHandler(inB.handler());
    EXPECT_FALSE(b.ipcSet("private_key=" + hex(privB) + "\nlisten_port=0\npublic_key=" + hex(pubA) +
                          "\nallowed_ip=10.0.0.1/32\n"));
    EXPECT_FALSE(b.up());
    EXPECT_FALSE(a.ipcSet("private_key=" + hex(privA) + "\npublic_key=" + hex(pubB) +
                          "\nallowed_ip=10.0.0.2/32\nendpoint=" + host + ":" + std::to_string(b.listenPort()) + "\n"));
    EXPECT_FALSE(a.up());
  }
  static DeviceOptions withClock(const Clock* clock) {
    DeviceOptions o;
    o.clock = clock;
    return o;
  }
};

// The I/O thread runs the engine's timers on the device's clock: once the
// clock has moved past REKEY_TIMEOUT, an unanswered initiation is sent again;
// past the persistent keepalive interval, a keepalive goes out.
TEST(Device, TimersRunOnTheDevicesClock) {
  SteppedClock clock;
  DeviceOptions o;
  o.clock = &clock;
  Device a(o);
  SilentPeer peer;
  Secret32 priv = generatePrivate();
  PublicKey other = publicFromPrivate(generatePrivate());
  ASSERT_FALSE(a.ipcSet("private_key=" + hex(priv) + "\npublic_key=" + hex(other) +
                        "\nallowed_ip=10.0.0.2/32\nendpoint=127.0.0.1:" + std::to_string(peer.port) + "\n"));
  ASSERT_FALSE(a.up());
  auto ping = ipv4Packet("10.0.0.1", "10.0.0.2");
  ASSERT_TRUE(a.sendPacket(ping.data(), ping.size()));
  EXPECT_EQ(peer.next(), 1) << "the first initiation";
  clock.advance(5500ms);  // past REKEY_TIMEOUT and its jitter
  EXPECT_EQ(peer.next(), 1) << "the retry, on the device's clock";
  a.close();

  DevicePair d(&clock);
  ASSERT_FALSE(d.a.ipcSet("public_key=" + hex(d.pubB) + "\npersistent_keepalive_interval=25\n"));
  ASSERT_TRUE(d.a.sendPacket(ping.data(), ping.size()));
  ASSERT_TRUE(d.inB.waitFor(1));
  auto rx = [](Device& dev) { return dev.peers().at(0).rxBytes; };
  auto grows = [&](Device& dev, uint64_t from) {
    for (int i = 0; i < 1000 && rx(dev) == from; ++i) std::this_thread::sleep_for(10ms);
    return rx(dev) > from;
  };
  // B got data and sends nothing back: its passive keepalive is due after 10 s.
  uint64_t aBefore = rx(d.a);
  clock.advance(11s);
  ASSERT_TRUE(grows(d.a, aBefore)) << "B's passive keepalive";
  // Nothing goes to B now until A's persistent keepalive is due, 25 s after that.
  uint64_t bBefore = rx(d.b);
  clock.advance(26s);
  EXPECT_TRUE(grows(d.b, bBefore)) << "A's persistent keepalive";
  EXPECT_EQ(d.inB.packets.size(), 1u) << "keepalives carry no packet";
}

// A backlog of thousands of datagrams is read in bounded turns: the timers
// run between them, so an unanswered initiation to another peer is retried
// while the backlog is still being read, not after it.
TEST(Device, TimersRunWhileABacklogIsRead) {
  constexpr int kBacklog = 3000;
  constexpr int kDue = 100;
  constexpr int kProbe = 1500;  // far beyond one turn, well before the end
  SteppedClock clock;
  DevicePair d(&clock);
  auto ping = ipv4Packet("10.0.0.1", "10.0.0.2");
  ASSERT_TRUE(d.a.sendPacket(ping.data(), ping.size()));
  ASSERT_TRUE(d.inB.waitFor(1));

  SilentPeer silent;
  PublicKey other = publicFromPrivate(generatePrivate());
  ASSERT_FALSE(d.b.ipcSet("public_key=" + hex(other) + "\nallowed_ip=10.0.0.3/32\nendpoint=127.0.0.1:" +
                          std::to_string(silent.port) + "\n"));
  auto toSilent = ipv4Packet("10.0.0.2", "10.0.0.3");
  ASSERT_TRUE(d.b.sendPacket(toSilent.data(), toSilent.size()));
  ASSERT_EQ(silent.next(), 1) << "the first initiation";
  auto attempts = [&] {
    for (const auto& p : d.b.peers())
      if (p.publicKey == other) return p.handshakeAttempts;
    return 0u;
  };
  unsigned before = attempts();

  // B's I/O thread waits in the handler at the next packet while A piles up
  // a backlog in B's socket.
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int delivered = 0;
  unsigned atProbe = 0;
  bool probed = false;
  d.b.setPacketHandler([&](std::span<const uint8_t>) {
    std::unique_lock lock(mu);
    if (++delivered == 1) cv.wait(lock, [&] { return open; });
    // Reading the backlog now: the retry to the silent peer becomes due.
    if (delivered == kDue) clock.advance(5500ms);
    if (delivered == kProbe) {
      lock.unlock();
      unsigned seen = attempts();
      lock.lock();
      atProbe = seen;
      probed = true;
    }
    cv.notify_all();
  });
  for (int i = 0; i < kBacklog + 1; ++i) ASSERT_TRUE(d.a.sendPacket(ping.data(), ping.size()));
  {
    std::lock_guard lock(mu);
    open = true;
  }
  cv.notify_all();
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return probed; }))
      << "only " << delivered << " of the backlog arrived (socket buffer too small?)";
  EXPECT_GT(atProbe, before) << "the retry waited for the backlog";
  lock.unlock();
  d.b.setPacketHandler(nullptr);  // the handler's state ends with this scope
}

TEST(Device, ExchangesPacketsOverLoopback) {
  DevicePair d;
  ASSERT_NE(d.b.listenPort(), 0);
  ASSERT_NE(d.a.listenPort(), 0);

  auto ping = ipv4Packet("10.0.0.1", "10.0.0.2", 56, 0x11);
  ASSERT_TRUE(d.a.sendPacket(ping.data(), ping.size()));
  ASSERT_TRUE(d.inB.waitFor(1));
  EXPECT_EQ(d.inB.packets[0], ping);

  auto pong = ipv4Packet("10.0.0.2", "10.0.0.1", 56, 0x22);
  ASSERT_TRUE(d.b.sendPacket(pong.data(), pong.size()));
  ASSERT_TRUE(d.inA.waitFor(1));
  EXPECT_EQ(d.inA.packets[0], pong);

  // A burst arrives whole. UDP has no flow control: the burst goes out in
  // windows of 50, each sent once the one before has arrived, so no socket
  // buffer of any size has to hold more than one window.
  const size_t burst = 200;
  for (size_t i = 0; i < burst; ++i) {
    auto p = ipv4Packet("10.0.0.1", "10.0.0.2", 1000, static_cast<uint8_t>(i));
    ASSERT_TRUE(d.a.sendPacket(p.data(), p.size()));
    if (i % 50 == 49) {
      ASSERT_TRUE(d.inB.waitFor(2 + i)) << "window up to packet " << i;
    }
  }
  EXPECT_TRUE(d.inB.waitFor(1 + burst));

  auto noRoute = ipv4Packet("10.0.0.1", "10.0.0.9");
  EXPECT_FALSE(d.a.sendPacket(noRoute.data(), noRoute.size()));
  auto peers = d.a.peers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_TRUE(peers[0].hasSession);
}

TEST(Device, WorksOverIpv6Loopback) {
  if (!hasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
  DevicePair d("[::1]");
  auto ping = ipv4Packet("10.0.0.1", "10.0.0.2", 56, 0x11);
  ASSERT_TRUE(d.a.sendPacket(ping.data(), ping.size()));
  ASSERT_TRUE(d.inB.waitFor(1));
  auto pong = ipv4Packet("10.0.0.2", "10.0.0.1", 56, 0x22);
  ASSERT_TRUE(d.b.sendPacket(pong.data(), pong.size()));
  ASSERT_TRUE(d.inA.waitFor(1));
  EXPECT_EQ(d.b.peers().at(0).endpoint->addr.family, 6);
}

TEST(Device, HandlerMaySendFromInsideTheCallback) {
  DevicePair d;
  // B echoes every packet back with source and destination swapped.
  d.b.setPacketHandler([&](std::span<const uint8_t> p) {
    std::vector<uint8_t> echo(p.begin(), p.end());
    std::swap_ranges(echo.begin() + 12, echo.begin() + 16, echo.begin() + 16);
    d.b.sendPacket(echo.data(), echo.size());
  });
  auto ping = ipv4Packet("10.0.0.1", "10.0.0.2", 40);
  ASSERT_TRUE(d.a.sendPacket(ping.data(), ping.size()));
  ASSERT_TRUE(d.inA.waitFor(1));
  EXPECT_EQ(d.inA.packets[0].size(), ping.size());
}

TEST(Device, BadConfigurationChangesNothing) {
  Device dev;
  auto key = generatePrivate();
  ASSERT_FALSE(dev.ipcSet("private_key=" + hex(key) + "\n"));
  auto pub = dev.publicKey();
  ASSERT_TRUE(pub);
  Error e = dev.ipcSet("private_key=" + hex(generatePrivate()) + "\npublic_key=" + hex(*pub) + "\nbogus=1\n");
  ASSERT_TRUE(e);
  EXPECT_EQ(e.text(), "line 3: unknown name \"bogus\"");
  EXPECT_EQ(dev.publicKey(), pub);
  EXPECT_TRUE(dev.peers().empty());

  // A listen port that cannot be bound is refused while up, and the old one stays.
  ASSERT_FALSE(dev.up());
  uint16_t port = dev.listenPort();
  Device other;
  ASSERT_FALSE(other.ipcSet("listen_port=" + std::to_string(port) + "\n"));
  EXPECT_TRUE(other.up());  // taken by dev
  auto peerKey = hex(publicFromPrivate(generatePrivate()));
  e = dev.ipcSet("listen_port=" + std::to_string(port) + "\npublic_key=" + peerKey + "\n");
  EXPECT_FALSE(e) << e.text();  // its own port: nothing to rebind
  EXPECT_EQ(dev.peers().size(), 1u);
}

TEST(Device, ListenPortCanMoveWhileUp) {
  Device dev;
  ASSERT_FALSE(dev.ipcSet("private_key=" + hex(generatePrivate()) + "\n"));
  ASSERT_FALSE(dev.up());
  uint16_t first = dev.listenPort();
  Device holder;
  ASSERT_FALSE(holder.up());
  uint16_t taken = holder.listenPort();
  Error e = dev.ipcSet("listen_port=" + std::to_string(taken) + "\npublic_key=" + hex(publicFromPrivate(generatePrivate())) + "\n");
  ASSERT_TRUE(e);
  EXPECT_EQ(dev.listenPort(), first);
  EXPECT_TRUE(dev.peers().empty());
  holder.close();
  ASSERT_FALSE(dev.ipcSet("listen_port=" + std::to_string(taken) + "\n"));
  EXPECT_EQ(dev.listenPort(), taken);
}

TEST(Device, CloseWipesAndStops) {
  DevicePair d;
  d.a.close();
  EXPECT_FALSE(d.a.publicKey());
  EXPECT_EQ(d.a.listenPort(), 0);
  auto p = ipv4Packet("10.0.0.1", "10.0.0.2");
  EXPECT_FALSE(d.a.sendPacket(p.data(), p.size()));
  EXPECT_TRUE(d.a.ipcSet("listen_port=1\n"));
  d.a.close();  // twice is fine
}

}  // namespace
}  // namespace qv::wg

// TunnelNet against a second device of ours on loopback: lwIP answers the
// far side's pings, so both directions of the join carry traffic at once.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "device_pair.h"
#include "icmp.h"
#include "run_task.h"
#include "tunnel/tunnel_net.h"

namespace qv::tunnel {
namespace {

using qvtest::Echo;

constexpr const char* kOurIP = "10.77.0.1";
constexpr const char* kFarIP = "10.77.0.2";

NetStackConfig stackConfig(std::string address) {
  NetStackConfig c;
  c.address = std::move(address);
  c.prefixLength = 16;
  return c;
}

std::vector<std::uint8_t> pattern(std::size_t n, std::uint16_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return v;
}

// Sends count echo requests in bursts and checks every reply's payload.
void pingBurst(qvtest::DevicePair& pair, std::uint16_t id, int count, int burst) {
  for (int first = 0; first < count; first += burst) {
    for (int seq = first; seq < std::min(count, first + burst); ++seq) {
      // Sizes from tiny to a full MTU packet (1420 - 20 IP - 8 ICMP).
      std::size_t size = seq % 3 == 0 ? 1392 : static_cast<std::size_t>(seq * 37 % 1392);
      auto pkt = qvtest::icmpEcho({8, kFarIP, kOurIP, id, static_cast<std::uint16_t>(seq), pattern(size, seq)});
      ASSERT_TRUE(pair.far->sendPacket(pkt.data(), pkt.size()));
    }
    for (int seq = first; seq < std::min(count, first + burst); ++seq) {
      auto reply = pair.waitFar([&](std::span<const std::uint8_t> p) {
        auto e = qvtest::parseEcho(p);
        return e && e->type == 0 && e->id == id && e->seq == seq;
      });
      ASSERT_TRUE(reply) << "no reply to echo " << seq;
      auto e = *qvtest::parseEcho(*reply);
      EXPECT_EQ(e.src, kOurIP);
      EXPECT_EQ(e.dst, kFarIP);
      std::size_t size = seq % 3 == 0 ? 1392 : static_cast<std::size_t>(seq * 37 % 1392);
      EXPECT_EQ(e.payload, pattern(size, seq));
    }
  }
}

TEST(TunnelNet, StackAnswersPingsInBothDirectionsOfTheJoin) {
  qvtest::DevicePair pair(kOurIP, kFarIP);
  auto net = TunnelNet::create(pair.ours, stackConfig(kOurIP));
  ASSERT_TRUE(net) << net.error().text();
  EXPECT_EQ((*net)->address(), kOurIP);
  pingBurst(pair, 7, 300, 30);
  (*net)->close();
}

TEST(TunnelNet, CloseDetachesAndANewStackTakesOver) {
  qvtest::DevicePair pair(kOurIP, kFarIP);
  boost::asio::io_context io;
  auto first = TunnelNet::create(pair.ours, stackConfig(kOurIP));
  ASSERT_TRUE(first);
  // One stack per process: a second one waits for the first to go.
  auto clash = TunnelNet::create(pair.ours, stackConfig(kOurIP));
  ASSERT_FALSE(clash);
  pingBurst(pair, 1, 5, 5);

  (*first)->close();
  (*first)->close();  // idempotent
  auto dialled = qvtest::runTask(io, (*first)->dial(Context::background(), std::string(kFarIP) + ":80"));
  ASSERT_FALSE(dialled);
  EXPECT_EQ(dialled.error().text(), "wireguard is not up");
  auto listening = (*first)->listen(80);
  ASSERT_FALSE(listening);
  EXPECT_EQ(listening.error().text(), "wireguard is not up");

  auto second = TunnelNet::create(pair.ours, stackConfig(kOurIP));
  ASSERT_TRUE(second) << second.error().text();
  pingBurst(pair, 2, 5, 5);
  first->reset();  // destroying a closed TunnelNet leaves the new join alone
  pingBurst(pair, 3, 5, 5);
}

TEST(TunnelNet, RefusesAMissingDeviceAndABadAddress) {
  auto noDevice = TunnelNet::create(nullptr, stackConfig(kOurIP));
  ASSERT_FALSE(noDevice);
  EXPECT_EQ(noDevice.error().text(), "tunnel: no device");
  auto badAddress = TunnelNet::create(std::make_shared<wg::Device>(), stackConfig("10.77.0"));
  ASSERT_FALSE(badAddress);
  EXPECT_EQ(badAddress.error().text(), "invalid local IPv4 address \"10.77.0\"");
}

}  // namespace
}  // namespace qv::tunnel

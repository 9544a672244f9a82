#include <gtest/gtest.h>

#include "transport/keys.h"

namespace qv::transport {
namespace {

Key filled(uint8_t b) {
  Key k;
  k.bytes.fill(b);
  return k;
}

Prefix prefix(const char* text) {
  auto p = Prefix::Parse(text);
  EXPECT_TRUE(p.has_value()) << text;
  return p.value_or(Prefix{});
}

TEST(DeriveTunnelIP, KnownKeysLandWhereExpected) {
  struct Case {
    uint8_t keyByte;
    const char* subnet;
    const char* address;
  } cases[] = {
      // 32 zero bytes: hash prefix 3a f1 86 b7.
      {0x00, "10.77.0.0/16", "10.77.134.183"},
      {0x00, "10.77.5.0/24", "10.77.5.183"},
      {0x00, "10.0.0.0/8", "10.241.134.183"},
      // 0x45: lands on 10.77.207.0, which ends in .0; in a /24 on the network address.
      {0x45, "10.77.0.0/16", "10.77.207.1"},
      {0x45, "10.77.0.0/24", "10.77.0.1"},
      // 0xD3: 10.77.238.255 and 10.77.239.0 are skipped; in a /24 the broadcast
      // offset wraps to the network address and on to .1.
      {0xD3, "10.77.0.0/16", "10.77.239.1"},
      {0xD3, "10.77.0.0/24", "10.77.0.1"},
      // Host bits of the subnet change nothing.
      {0x00, "10.77.9.9/16", "10.77.134.183"},
      {0x45, "10.77.0.77/24", "10.77.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subnet) + " key byte " + std::to_string(c.keyByte));
    auto ip = DeriveTunnelIP(prefix(c.subnet), filled(c.keyByte));
    ASSERT_TRUE(ip) << ip.error().text();
    EXPECT_EQ(ip->String(), c.address);
  }
}

TEST(DeriveTunnelIP, RefusesSubnetsOutsideIPv4From8To24) {
  struct Case {
    const char* subnet;
    const char* error;
  } cases[] = {
      {"10.0.0.0/7", "tunnel subnet 10.0.0.0/7: use a prefix between /8 and /24"},
      {"10.77.0.0/25", "tunnel subnet 10.77.0.0/25: use a prefix between /8 and /24"},
      {"10.77.9.200/25", "tunnel subnet 10.77.9.128/25: use a prefix between /8 and /24"},
      {"0.0.0.0/0", "tunnel subnet 0.0.0.0/0: use a prefix between /8 and /24"},
      {"fd00::1/64", "tunnel subnet must be IPv4, got fd00::/64"},
      {"::ffff:10.77.0.0/112", "tunnel subnet must be IPv4, got ::ffff:10.77.0.0/112"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subnet);
    auto ip = DeriveTunnelIP(prefix(c.subnet), filled(0));
    ASSERT_FALSE(ip);
    EXPECT_EQ(ip.error().text(), c.error);
  }
}

TEST(DeriveTunnelIP, EveryKeyGetsAStableUsableAddressInsideTheSubnet) {
  for (const char* subnet : {"10.77.0.0/16", "10.77.3.0/24", "10.0.0.0/8", "172.16.0.0/12"}) {
    const Prefix net = prefix(subnet);
    const uint32_t size = uint32_t{1} << (32 - net.bits);
    for (int i = 0; i < 200; ++i) {
      auto priv = GeneratePrivateKey();
      ASSERT_TRUE(priv);
      const Key pub = priv->PublicKey();
      auto ip = DeriveTunnelIP(net, pub);
      ASSERT_TRUE(ip) << ip.error().text();
      const uint32_t a = ip->V4Value();
      const uint32_t offset = a - net.addr.V4Value();
      EXPECT_LT(offset, size);
      EXPECT_NE(offset, 0u);
      EXPECT_NE(offset, size - 1);
      EXPECT_NE(a & 0xFF, 0u);
      EXPECT_NE(a & 0xFF, 255u);
      EXPECT_EQ(DeriveTunnelIP(net, pub)->String(), ip->String());
    }
  }
}

}  // namespace
}  // namespace qv::transport

namespace qv::transport {
namespace {

// An advertised address is accepted only where its key derives it, in any
// subnet that holds it; another key's address, or a neighbour, is not.
TEST(TunnelIPDerivesFromKey, OnlyTheKeysOwnAddress) {
  struct Case {
    uint8_t keyByte;
    const char* address;
    bool derives;
  } cases[] = {
      {0x00, "10.77.134.183", true},   // /16
      {0x00, "10.77.5.183", true},     // /24
      {0x00, "10.241.134.183", true},  // /8
      {0x00, "10.77.134.184", false},
      {0x00, "10.77.239.1", false},  // 0xD3's address
      {0xD3, "10.77.239.1", true},
      {0x00, "192.0.2.1", false},
  };
  for (const auto& c : cases) {
    auto ip = IPAddr::Parse(c.address);
    ASSERT_TRUE(ip) << c.address;
    EXPECT_EQ(TunnelIPDerivesFromKey(*ip, filled(c.keyByte)), c.derives) << c.address;
  }
}

}  // namespace
}  // namespace qv::transport

/*
 * Checks the address handling that tunnel traffic depends on: choosing a peer by destination
 * prefix, converting endpoints to and from text and socket addresses, and reading addresses and
 * lengths from raw packets. The tests share no state, and parsed literals are dereferenced
 * directly, so they must be valid.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "test_support.h"
#include "wireguard/allowed_ips.h"
#include "wireguard/ip.h"

namespace qv::wg {
namespace {

TEST(AllowedIps, LongestPrefixWins) {
  AllowedIps<int> t;
  struct Route {
    const char* prefix;
    int peer;
  };
  for (Route r : {Route{"0.0.0.0/0", 1}, Route{"10.0.0.0/8", 2}, Route{"10.77.0.0/16", 3}, Route{"10.77.1.2/32", 4},
                  Route{"::/0", 5}, Route{"fd00::/8", 6}, Route{"fd00:1::/32", 7}})
    t.insert(*IpPrefix::parse(r.prefix), r.peer);
  struct Case {
    const char* addr;
    int want;
  };
  for (Case c : {Case{"10.77.1.2", 4}, Case{"10.77.1.3", 3}, Case{"10.1.1.1", 2}, Case{"192.168.1.1", 1},
                 Case{"fd00:1::5", 7}, Case{"fd00:2::5", 6}, Case{"2001:db8::1", 5}})
    EXPECT_EQ(t.lookup(*IpAddr::parse(c.addr)), c.want) << c.addr;

  // Removing the /32 uncovers the /16 beneath it, so the same address now falls to peer 3.
  t.removePeer(4);
  EXPECT_EQ(t.lookup(*IpAddr::parse("10.77.1.2")), 3);
  // A prefix moves to the peer that inserts it last.
  t.insert(*IpPrefix::parse("10.77.0.0/16"), 9);
  EXPECT_EQ(t.lookup(*IpAddr::parse("10.77.1.2")), 9);
  EXPECT_TRUE(t.prefixesOf(3).empty());
  EXPECT_EQ(t.prefixesOf(9).size(), 1u);
  t.clear();
  // 0 is the answer when no prefix matches, which is why the peers here are numbered from 1.
  EXPECT_EQ(t.lookup(*IpAddr::parse("10.77.1.2")), 0);
}

TEST(AllowedIps, FamiliesDoNotMix) {
  AllowedIps<int> t;
  t.insert(*IpPrefix::parse("0.0.0.0/0"), 1);
  // An IPv4-mapped address counts as IPv6, so even the IPv4 default route does not match it.
  EXPECT_EQ(t.lookup(*IpAddr::parse("::ffff:10.0.0.1")), 0);
  EXPECT_EQ(t.lookup(IpAddr{}), 0);
}

TEST(Endpoint, TextAndSockaddrRoundTrip) {
  for (const char* text : {"127.0.0.1:51820", "[::1]:1", "[2001:db8::1]:65535", "0.0.0.0:0"}) {
    auto ep = Endpoint::parse(text);
    ASSERT_TRUE(ep) << text;
    EXPECT_EQ(ep->str(), text);
    sockaddr_storage ss;
    ep->toSockaddr(ss);
    EXPECT_EQ(Endpoint::fromSockaddr(reinterpret_cast<sockaddr*>(&ss)), ep);
  }
}

TEST(InspectIpPacket, HeadersAndLengths) {
  auto v4 = test::ipv4Packet("10.0.0.1", "10.0.0.2", 12);
  auto info = inspectIpPacket(v4.data(), v4.size());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->src.str(), "10.0.0.1");
  EXPECT_EQ(info->dst.str(), "10.0.0.2");
  // 20 header bytes plus 12 of payload; the 31-byte call below is therefore one byte short.
  EXPECT_EQ(info->length, 32u);
  v4.resize(48);  // padding after the packet is not part of it
  EXPECT_EQ(inspectIpPacket(v4.data(), v4.size())->length, 32u);
  EXPECT_FALSE(inspectIpPacket(v4.data(), 31));  // stated length beyond the buffer
  EXPECT_FALSE(inspectIpPacket(v4.data(), 19));
  // The low four bits count 32-bit words: 4 * 4 = 16 bytes.
  v4[0] = 0x44;  // header length under 20 bytes
  EXPECT_FALSE(inspectIpPacket(v4.data(), v4.size()));

  auto v6 = test::ipv6Packet("fd00::1", "fd00::2", 8);
  info = inspectIpPacket(v6.data(), v6.size());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->src.str(), "fd00::1");
  // IPv6 states only the payload length, so the fixed 40-byte header is added: 40 + 8.
  EXPECT_EQ(info->length, 48u);
  EXPECT_FALSE(inspectIpPacket(v6.data(), 47));
  // The high four bits give version 7, neither 4 nor 6.
  uint8_t junk[40] = {0x70};
  EXPECT_FALSE(inspectIpPacket(junk, sizeof junk));
  EXPECT_FALSE(inspectIpPacket(junk, 0));
}

}  // namespace
}  // namespace qv::wg

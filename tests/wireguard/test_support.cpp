/*
 * Builds test IP packets and drives two WireGuard engines against each other without a network.
 * The EnginePair constructor configures both through the text parser; from then on each engine's
 * output collects in outA or outB until moveAtoB or moveBtoA feeds it to the other side. pump
 * alternates the two moves, and handshake starts one by queueing a packet.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qv::wg::test {

namespace {
// Expects at least 20 bytes with the header zeroed; the checksum stays 0. Total length is
// big-endian and includes the header: a 20-byte payload gives 40, so p[2] is 0 and p[3] is 40.
void fillHeader4(std::vector<uint8_t>& p, std::string_view src, std::string_view dst) {
  size_t total = p.size();
  p[0] = 0x45;
  p[2] = static_cast<uint8_t>(total >> 8);
  p[3] = static_cast<uint8_t>(total);
  p[8] = 64;
  p[9] = 17;
  auto s = IpAddr::parse(src), d = IpAddr::parse(dst);
  std::memcpy(&p[12], s->b.data(), 4);
  std::memcpy(&p[16], d->b.data(), 4);
}
}  // namespace

std::vector<uint8_t> ipv4Packet(std::string_view src, std::string_view dst, size_t payload, uint8_t fill) {
  std::vector<uint8_t> p(20 + payload, fill);
  std::fill(p.begin(), p.begin() + 20, 0);
  fillHeader4(p, src, dst);
  return p;
}

std::vector<uint8_t> ipv6Packet(std::string_view src, std::string_view dst, size_t payload, uint8_t fill) {
  std::vector<uint8_t> p(40 + payload, fill);
  std::fill(p.begin(), p.begin() + 40, 0);
  p[0] = 0x60;
  // Unlike IPv4, this length leaves out the 40 header bytes.
  p[4] = static_cast<uint8_t>(payload >> 8);
  p[5] = static_cast<uint8_t>(payload);
  p[6] = 17;
  p[7] = 64;
  auto s = IpAddr::parse(src), d = IpAddr::parse(dst);
  std::memcpy(&p[8], s->b.data(), 16);
  std::memcpy(&p[24], d->b.data(), 16);
  return p;
}

EnginePair::EnginePair(EngineOptions opts, bool bKnowsEndpointOfA) : a(clock, opts), b(clock, opts) {
  auto cfgA = parseSetConfig("private_key=" + hex(privA) + "\npublic_key=" + hex(pubB) +
                             "\nallowed_ip=10.0.0.2/32\nallowed_ip=fd00::2/128\nendpoint=" + epB.str() + "\n");
  std::string textB = "private_key=" + hex(privB) + "\npublic_key=" + hex(pubA) +
                      "\nallowed_ip=10.0.0.1/32\nallowed_ip=fd00::1/128\n";
  if (bKnowsEndpointOfA) textB += "endpoint=" + epA.str() + "\n";
  auto cfgB = parseSetConfig(textB);
  EXPECT_TRUE(cfgA.has_value() && cfgB.has_value());
  a.applyConfig(*cfgA, outA);
  b.applyConfig(*cfgB, outB);
}

void EnginePair::moveAtoB() {
  auto batch = std::move(outA.sent);
  // A moved-from vector has an unspecified state, so it is emptied explicitly.
  outA.sent.clear();
  for (auto& d : batch) {
    EXPECT_EQ(d.to, epB);
    b.receiveDatagram(epA, d.bytes, outB);
  }
}

void EnginePair::moveBtoA() {
  auto batch = std::move(outB.sent);
  outB.sent.clear();
  for (auto& d : batch) {
    EXPECT_EQ(d.to, epA);
    a.receiveDatagram(epB, d.bytes, outA);
  }
}

size_t EnginePair::pump() {
  size_t moved = 0;
  // The cap of 20 rounds ends the loop even if the engines keep answering each other.
  for (int round = 0; round < 20 && (!outA.sent.empty() || !outB.sent.empty()); ++round) {
    moved += outA.sent.size() + outB.sent.size();
    moveAtoB();
    moveBtoA();
  }
  return moved;
}

void EnginePair::handshake() {
  auto pkt = ipv4Packet("10.0.0.1", "10.0.0.2");
  EXPECT_EQ(a.sendPacket(pkt, outA), SendResult::Queued);
  pump();
  // Drops what reached B during the handshake, so a test sees only its own packets.
  outB.delivered.clear();
}

}  // namespace qv::wg::test

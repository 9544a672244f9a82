/*
 * Builds and parses ICMP echo packets with a bare 20-byte IPv4 header. icmpEcho and parseEcho
 * share one checksum routine, used to fill the fields in one and to verify them in the other.
 */
#include "icmp.h"

#include <arpa/inet.h>

namespace qvtest {
namespace {

// The Internet checksum over big-endian 16-bit words; an odd last byte counts as the high half of
// a word. Carries are folded back in: FF FF 00 02 sums to 0x10001, folds to 2 and gives 0xFFFD.
std::uint16_t checksum(const std::uint8_t* p, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += std::uint32_t(p[i]) << 8 | p[i + 1];
  if (n & 1) sum += std::uint32_t(p[n - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

std::string dotted(const std::uint8_t* p) {
  char buf[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, p, buf, sizeof buf);
  return buf;
}

}  // namespace

std::vector<std::uint8_t> icmpEcho(const Echo& e) {
  std::vector<std::uint8_t> p(20 + 8 + e.payload.size());
  p[0] = 0x45;
  put16(&p[2], static_cast<std::uint16_t>(p.size()));
  p[8] = 64;
  p[9] = 1;
  inet_pton(AF_INET, e.src.c_str(), &p[12]);
  inet_pton(AF_INET, e.dst.c_str(), &p[16]);
  // The checksum field is still zero here, as the sum requires; the addresses must already be in
  // place.
  put16(&p[10], checksum(p.data(), 20));
  std::uint8_t* icmp = p.data() + 20;
  icmp[0] = e.type;
  put16(&icmp[4], e.id);
  put16(&icmp[6], e.seq);
  std::copy(e.payload.begin(), e.payload.end(), icmp + 8);
  put16(&icmp[2], checksum(icmp, p.size() - 20));
  return p;
}

std::optional<Echo> parseEcho(std::span<const std::uint8_t> p) {
  if (p.size() < 28 || (p[0] >> 4) != 4 || p[9] != 1) return std::nullopt;
  std::size_t ihl = (p[0] & 15) * 4u;
  std::size_t total = std::size_t(p[2]) << 8 | p[3];
  if (ihl < 20 || total > p.size() || total < ihl + 8) return std::nullopt;
  // Summing a range that includes its own correct checksum gives 0xFFFF, whose complement is 0.
  // The length checks above keep both ranges inside the packet.
  if (checksum(p.data(), ihl) != 0 || checksum(p.data() + ihl, total - ihl) != 0) return std::nullopt;
  const std::uint8_t* icmp = p.data() + ihl;
  if (icmp[0] != 0 && icmp[0] != 8) return std::nullopt;
  Echo e;
  e.type = icmp[0];
  e.src = dotted(&p[12]);
  e.dst = dotted(&p[16]);
  e.id = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
  e.seq = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
  // The payload ends at the header's total length, so extra bytes behind the packet are dropped.
  e.payload.assign(icmp + 8, p.data() + total);
  return e;
}

}  // namespace qvtest

/*
 * Builds and reads raw IPv4 packets that carry TCP segments or ICMP echo messages, converting
 * between host-order fields and big-endian bytes. Both builders get a zeroed buffer with a
 * finished IP header from one helper, fill in the payload's fields and write its checksum last.
 * Both parsers first cut out the IP payload through a shared length check and return nothing for a
 * packet that fails it.
 */
#include "packets.h"

#include <arpa/inet.h>

#include <algorithm>

namespace qvtest {

namespace {

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, std::uint16_t(v >> 16));
  put16(b, at + 2, std::uint16_t(v));
}
std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(get16(b, at)) << 16 | get16(b, at + 2);
}

// Takes a starting sum so that words outside the buffer can be counted in. An odd last byte counts
// as the high half of a word padded with zero.
std::uint32_t sumWords(std::span<const std::uint8_t> b, std::uint32_t sum = 0) {
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) sum += get16(b, i);
  if (b.size() % 2) sum += std::uint32_t(b.back()) << 8;
  return sum;
}
// Adding the carry back can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1, and the
// result is 0xFFFE.
std::uint16_t fold(std::uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return std::uint16_t(~sum);
}

// An IPv4 header of 20 bytes followed by room for the payload.
std::vector<std::uint8_t> ipv4Packet(std::uint32_t src, std::uint32_t dst, std::uint8_t proto, std::size_t payloadLen) {
  std::vector<std::uint8_t> b(20 + payloadLen);
  b[0] = 0x45;
  put16(b, 2, std::uint16_t(b.size()));
  b[8] = 64;
  b[9] = proto;
  put32(b, 12, src);
  put32(b, 16, dst);
  // Must come after the other header fields are set and while bytes 10 and 11 are still zero, as
  // the sum covers them too.
  put16(b, 10, fold(sumWords(std::span(b).first(20))));
  return b;
}

// The IPv4 payload of a packet of the protocol, or an empty span.
std::span<const std::uint8_t> ipv4Payload(std::span<const std::uint8_t> pkt, std::uint8_t proto) {
  if (pkt.size() < 20 || (pkt[0] >> 4) != 4 || pkt[9] != proto) return {};
  std::size_t ihl = (pkt[0] & 0x0F) * 4u, total = get16(pkt, 2);
  // Bytes beyond the total length are cut off as padding, while a packet shorter than it announces
  // is refused.
  if (ihl < 20 || total < ihl || total > pkt.size()) return {};
  return pkt.subspan(ihl, total - ihl);
}

}  // namespace

std::uint32_t ip4(const std::string& dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted.c_str(), &a);
  return ntohl(a.s_addr);
}

// Returns 0 for anything that is not IPv4, the same value as for 0.0.0.0.
std::uint32_t ipv4Dst(std::span<const std::uint8_t> pkt) {
  if (pkt.size() < 20 || (pkt[0] >> 4) != 4) return 0;
  return get32(pkt, 16);
}

std::vector<std::uint8_t> buildTcp(const TcpSeg& s) {
  // Four blocks take 34 bytes, which with MSS and SACK-permitted makes 40, the most a TCP header
  // has room for.
  std::size_t blocks = std::min<std::size_t>(s.sack.size(), 4);
  std::size_t optLen = (s.mss ? 4 : 0) + (s.sackPermitted ? 2 : 0) + (blocks ? 2 + 8 * blocks : 0);
  // One SACK block alone needs 10 bytes and gets 12; the buffer is already zero, so the padding
  // needs no writing.
  optLen = (optLen + 3) / 4 * 4;  // padded with end-of-options
  std::size_t hdr = 20 + optLen;
  auto b = ipv4Packet(s.src, s.dst, 6, hdr + s.payload.size());
  std::size_t t = 20;
  put16(b, t, s.sport);
  put16(b, t + 2, s.dport);
  put32(b, t + 4, s.seq);
  put32(b, t + 8, s.ack);
  b[t + 12] = std::uint8_t((hdr / 4) << 4);
  b[t + 13] = s.flags;
  put16(b, t + 14, s.window);
  std::size_t o = t + 20;
  if (s.mss) {
    b[o] = 2;
    b[o + 1] = 4;
    put16(b, o + 2, *s.mss);
    o += 4;
  }
  if (s.sackPermitted) {
    b[o] = 4;
    b[o + 1] = 2;
    o += 2;
  }
  if (blocks) {
    b[o] = 5;
    b[o + 1] = std::uint8_t(2 + 8 * blocks);
    o += 2;
    for (std::size_t i = 0; i < blocks; ++i, o += 8) {
      put32(b, o, s.sack[i].first);
      put32(b, o + 4, s.sack[i].second);
    }
  }
  std::copy(s.payload.begin(), s.payload.end(), b.begin() + std::ptrdiff_t(t + hdr));
  // The TCP checksum also covers addresses, protocol and TCP length, which are summed here as
  // 16-bit words without being stored in the segment.
  std::uint32_t pseudo = (s.src >> 16) + (s.src & 0xFFFF) + (s.dst >> 16) + (s.dst & 0xFFFF) + 6 +
                         std::uint32_t(hdr + s.payload.size());
  put16(b, t + 16, fold(sumWords(std::span(b).subspan(t), pseudo)));
  return b;
}

std::optional<TcpSeg> parseTcp(std::span<const std::uint8_t> pkt) {
  auto tcp = ipv4Payload(pkt, 6);
  if (tcp.size() < 20) return std::nullopt;
  std::size_t hdr = (tcp[12] >> 4) * 4u;
  if (hdr < 20 || hdr > tcp.size()) return std::nullopt;
  TcpSeg s;
  s.src = get32(pkt, 12);
  s.dst = get32(pkt, 16);
  s.sport = get16(tcp, 0);
  s.dport = get16(tcp, 2);
  s.seq = get32(tcp, 4);
  s.ack = get32(tcp, 8);
  s.flags = tcp[13];
  s.window = get16(tcp, 14);
  for (std::size_t i = 20; i < hdr;) {
    std::uint8_t kind = tcp[i];
    if (kind == 0) break;
    if (kind == 1) {
      ++i;
      continue;
    }
    // A length below 2 could not cover the option's own two bytes, and 0 would keep the loop in
    // place forever. Options read before this point are kept.
    if (i + 1 >= hdr || tcp[i + 1] < 2) break;
    if (kind == 2 && tcp[i + 1] == 4 && i + 4 <= hdr) s.mss = get16(tcp, i + 2);
    if (kind == 4 && tcp[i + 1] == 2) s.sackPermitted = true;
    // Other kinds, SACK blocks among them, are skipped by their length, so sack is not filled in
    // here.
    i += tcp[i + 1];
  }
  s.payload.assign(tcp.begin() + std::ptrdiff_t(hdr), tcp.end());
  return s;
}

std::vector<std::uint8_t> buildIcmpEcho(const IcmpEcho& e) {
  auto b = ipv4Packet(e.src, e.dst, 1, 8 + e.payload.size());
  std::size_t t = 20;
  b[t] = e.reply ? 0 : 8;
  put16(b, t + 4, e.id);
  put16(b, t + 6, e.seq);
  std::copy(e.payload.begin(), e.payload.end(), b.begin() + std::ptrdiff_t(t + 8));
  put16(b, t + 2, fold(sumWords(std::span(b).subspan(t))));
  return b;
}

std::optional<IcmpEcho> parseIcmpEcho(std::span<const std::uint8_t> pkt) {
  auto icmp = ipv4Payload(pkt, 1);
  if (icmp.size() < 8 || (icmp[0] != 0 && icmp[0] != 8)) return std::nullopt;
  // Summed together with its own checksum field, an intact message gives 0xFFFF, which fold turns
  // into 0.
  if (fold(sumWords(icmp)) != 0) return std::nullopt;  // a bad checksum is a failure of the sender
  IcmpEcho e;
  e.src = get32(pkt, 12);
  e.dst = get32(pkt, 16);
  e.reply = icmp[0] == 0;
  e.id = get16(icmp, 4);
  e.seq = get16(icmp, 6);
  e.payload.assign(icmp.begin() + 8, icmp.end());
  return e;
}

}  // namespace qvtest

// Just enough IPv4, TCP and ICMP to play the far side of the stack by hand
// in tests: build packets with valid checksums and read the ones lwIP sends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

enum TcpFlag : std::uint8_t { FIN = 0x01, SYN = 0x02, RST = 0x04, PSH = 0x08, ACK = 0x10 };

struct TcpSeg {
  std::uint32_t src = 0, dst = 0;  // IPv4 addresses in host order
  std::uint16_t sport = 0, dport = 0;
  std::uint32_t seq = 0, ack = 0;
  std::uint8_t flags = 0;
  std::uint16_t window = 65535;
  std::optional<std::uint16_t> mss;  // MSS option (read from and written to SYNs)
  bool sackPermitted = false;         // SACK-permitted option (SYNs)
  // Selective ACK blocks [left, right), written as given (at most four).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sack;
  std::vector<std::uint8_t> payload;
};

struct IcmpEcho {
  std::uint32_t src = 0, dst = 0;
  bool reply = false;
  std::uint16_t id = 0, seq = 0;
  std::vector<std::uint8_t> payload;
};

std::uint32_t ip4(const std::string& dotted);

std::vector<std::uint8_t> buildTcp(const TcpSeg& s);
std::optional<TcpSeg> parseTcp(std::span<const std::uint8_t> pkt);

std::vector<std::uint8_t> buildIcmpEcho(const IcmpEcho& e);
std::optional<IcmpEcho> parseIcmpEcho(std::span<const std::uint8_t> pkt);

// The IPv4 destination of a packet (0 when it is not IPv4).
std::uint32_t ipv4Dst(std::span<const std::uint8_t> pkt);

}  // namespace qvtest

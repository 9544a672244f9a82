// ICMP echo packets over IPv4 for tests that ping through the tunnel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvtest {

struct Echo {
  std::uint8_t type = 0;  // 8 request, 0 reply
  std::string src, dst;
  std::uint16_t id = 0, seq = 0;
  std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> icmpEcho(const Echo& e);
// The echo carried by an IPv4 packet, when it is one with valid checksums.
std::optional<Echo> parseEcho(std::span<const std::uint8_t> packet);

}  // namespace qvtest

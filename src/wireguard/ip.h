// IP addresses, prefixes and UDP endpoints as plain values, with their text forms.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;
struct sockaddr_storage;

namespace qv::wg {

struct IpAddr {
  uint8_t family = 0;  // 4 or 6; 0: none
  std::array<uint8_t, 16> b{};  // IPv4 uses the first 4 bytes

  size_t size() const { return family == 4 ? 4 : 16; }
  auto operator<=>(const IpAddr&) const = default;

  static IpAddr v4(const uint8_t* p);
  static IpAddr v6(const uint8_t* p);
  static std::optional<IpAddr> parse(std::string_view text);
  std::string str() const;
};

struct IpPrefix {
  IpAddr addr;  // host bits cleared
  uint8_t bits = 0;
  auto operator<=>(const IpPrefix&) const = default;

  // "a.b.c.d/n" or "v6/n"; host bits are cleared.
  static std::optional<IpPrefix> parse(std::string_view text);
  std::string str() const;
  bool contains(const IpAddr& a) const;
};

// Clears the bits after the first `bits` of an address.
IpAddr maskAddr(const IpAddr& a, unsigned bits);

struct Endpoint {
  IpAddr addr;
  uint16_t port = 0;
  auto operator<=>(const Endpoint&) const = default;

  bool valid() const { return addr.family != 0; }
  // "ip:port" or "[v6]:port", literal addresses only.
  static std::optional<Endpoint> parse(std::string_view text);
  std::string str() const;
  // Socket address forms; toSockaddr returns the length used.
  unsigned toSockaddr(sockaddr_storage& out) const;
  static std::optional<Endpoint> fromSockaddr(const sockaddr* sa);
};

// The source and destination addresses of an IP packet whose header is
// well-formed and whose stated length fits in the buffer; `length` is the
// packet's own length (trailing padding excluded).
struct IpHeaderInfo {
  IpAddr src;
  IpAddr dst;
  size_t length = 0;
};
std::optional<IpHeaderInfo> inspectIpPacket(const uint8_t* p, size_t n);

}  // namespace qv::wg

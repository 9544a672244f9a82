// IP addresses and prefixes as plain values with their usual text forms,
// and the host:port split.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::transport {

class IPAddr {
 public:
  IPAddr() = default;  // no address
  static IPAddr V4(uint32_t value);
  static IPAddr V6(const std::array<uint8_t, 16>& bytes);
  // A dotted IPv4 address or an IPv6 address (without zone); nothing else.
  static std::optional<IPAddr> Parse(std::string_view text);

  bool IsValid() const { return family_ != 0; }
  bool Is4() const { return family_ == 4; }
  bool Is6() const { return family_ == 6; }
  bool Is4In6() const;  // an IPv6 address of the form ::ffff:a.b.c.d
  int BitLen() const { return family_ == 4 ? 32 : family_ == 6 ? 128 : 0; }
  uint32_t V4Value() const;  // first octet most significant; IPv4 only
  // Network-order bytes: 4 for IPv4, 16 for IPv6.
  const uint8_t* data() const { return bytes_.data(); }

  std::string String() const;  // "10.77.0.1", "fd00::1"; "invalid IP" without an address
  friend bool operator==(const IPAddr&, const IPAddr&) = default;

 private:
  uint8_t family_ = 0;  // 4, 6 or 0
  std::array<uint8_t, 16> bytes_{};
};

struct Prefix {
  IPAddr addr;
  int bits = 0;

  // "address/length" with a decimal length that fits the address family.
  static std::optional<Prefix> Parse(std::string_view text);
  // The same prefix with every host bit cleared.
  Prefix Masked() const;
  std::string String() const;  // "10.77.0.0/16"
  friend bool operator==(const Prefix&, const Prefix&) = default;
};

struct HostPort {
  std::string host;
  std::string port;
};

// Splits "host:port", "[v6]:port" the usual way; the parts may be empty.
std::optional<HostPort> SplitHostPort(std::string_view text);

}  // namespace qv::transport

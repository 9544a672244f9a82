/*
 * Parses, prints and masks IP addresses and prefixes, and splits host:port text. An address is a
 * family tag plus 16 bytes in network order; IPv4 uses the first four and leaves the rest zero,
 * which the defaulted comparison relies on. Prefix builds on IPAddr for its text and its bit
 * limit. Parsing reports bad input as an empty optional, without a reason.
 */
#include "transport/ip.h"

#include <arpa/inet.h>

#include <algorithm>

namespace qv::transport {

namespace {
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
}

IPAddr IPAddr::V4(uint32_t v) {
  IPAddr a;
  a.family_ = 4;
  a.bytes_[0] = static_cast<uint8_t>(v >> 24);
  a.bytes_[1] = static_cast<uint8_t>(v >> 16);
  a.bytes_[2] = static_cast<uint8_t>(v >> 8);
  a.bytes_[3] = static_cast<uint8_t>(v);
  return a;
}

IPAddr IPAddr::V6(const std::array<uint8_t, 16>& bytes) {
  IPAddr a;
  a.family_ = 6;
  a.bytes_ = bytes;
  return a;
}

std::optional<IPAddr> IPAddr::Parse(std::string_view text) {
  // Longer than any address text, so the limit only spares oversized input the copy.
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string s(text);  // inet_pton needs a terminated string without inner NULs
  if (s.find('\0') != std::string::npos) return std::nullopt;
  IPAddr a;
  if (inet_pton(AF_INET, s.c_str(), a.bytes_.data()) == 1) {
    a.family_ = 4;
    return a;
  }
  if (inet_pton(AF_INET6, s.c_str(), a.bytes_.data()) == 1) {
    a.family_ = 6;
    return a;
  }
  return std::nullopt;
}

// Such an address still counts as IPv6: Is4() is false for it.
bool IPAddr::Is4In6() const { return Is6() && std::equal(kMappedPrefix, kMappedPrefix + 12, bytes_.begin()); }

uint32_t IPAddr::V4Value() const {
  return (uint32_t{bytes_[0]} << 24) | (uint32_t{bytes_[1]} << 16) | (uint32_t{bytes_[2]} << 8) | bytes_[3];
}

std::string IPAddr::String() const {
  // INET6_ADDRSTRLEN has room for the longest form of either family.
  char buf[INET6_ADDRSTRLEN];
  if (Is4()) return inet_ntop(AF_INET, bytes_.data(), buf, sizeof buf);
  if (Is6()) return inet_ntop(AF_INET6, bytes_.data(), buf, sizeof buf);
  return "invalid IP";
}

std::optional<Prefix> Prefix::Parse(std::string_view text) {
  auto slash = text.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto addr = IPAddr::Parse(text.substr(0, slash));
  std::string_view len = text.substr(slash + 1);
  // At most three digits keeps the sum below 1000, so it cannot overflow. "/0" is accepted, "/08"
  // is not.
  if (!addr || len.empty() || len.size() > 3 || (len.size() > 1 && len[0] == '0')) return std::nullopt;
  int bits = 0;
  for (char c : len) {
    if (c < '0' || c > '9') return std::nullopt;
    bits = bits * 10 + (c - '0');
  }
  if (bits > addr->BitLen()) return std::nullopt;
  return Prefix{*addr, bits};
}

Prefix Prefix::Masked() const {
  if (!addr.IsValid()) return *this;
  const int n = addr.BitLen() / 8;
  std::array<uint8_t, 16> b{};
  std::copy(addr.data(), addr.data() + n, b.begin());
  for (int i = 0; i < n; ++i) {
    int keep = std::clamp(bits - i * 8, 0, 8);
    b[i] &= static_cast<uint8_t>(0xFF00 >> keep);
  }
  if (addr.Is4()) return Prefix{IPAddr::V4((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]), bits};
  return Prefix{IPAddr::V6(b), bits};
}

std::string Prefix::String() const { return addr.String() + "/" + std::to_string(bits); }

std::optional<HostPort> SplitHostPort(std::string_view hp) {
  // The last colon, since a bracketed IPv6 host has colons of its own.
  auto colon = hp.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;  // missing port
  std::string_view host;
  size_t j = 0, k = 0;  // where '[' and ']' may no longer appear
  if (!hp.empty() && hp[0] == '[') {
    auto end = hp.find(']');
    if (end == std::string_view::npos) return std::nullopt;  // missing ']'
    // In "[::1]" the last colon lies inside the brackets, so it is not the one right after "]".
    if (end + 1 != colon) return std::nullopt;               // "[h]" without port, or junk after ']'
    host = hp.substr(1, end - 1);
    j = 1;
    k = end + 1;
  } else {
    host = hp.substr(0, colon);
    // A bare "fd00::1" ends here, because its last group could not be told from a port.
    if (host.find(':') != std::string_view::npos) return std::nullopt;  // too many colons
  }
  // The search starts behind the brackets already accounted for, so any further one in host or
  // port is refused.
  if (hp.substr(j).find('[') != std::string_view::npos) return std::nullopt;
  if (hp.substr(k).find(']') != std::string_view::npos) return std::nullopt;
  return HostPort{std::string(host), std::string(hp.substr(colon + 1))};
}

}  // namespace qv::transport

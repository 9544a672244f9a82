/*
 * Converts addresses, prefixes and endpoints between text, socket structures and one fixed 16-byte
 * value form, and checks the header of raw IP packets. Text and packet input that fails a check
 * yields an empty optional, so callers get either a complete value or nothing. Prefix and endpoint
 * parsing both build on the address parser, and prefix matching relies on the masking helper to
 * bring addresses into a form that compares byte for byte. The functions keep no shared state and
 * can be called in any order.
 */
#include "wireguard/ip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>

namespace qv::wg {

IpAddr IpAddr::v4(const uint8_t* p) {
  IpAddr a;
  a.family = 4;
  std::memcpy(a.b.data(), p, 4);
  return a;
}

IpAddr IpAddr::v6(const uint8_t* p) {
  IpAddr a;
  a.family = 6;
  std::memcpy(a.b.data(), p, 16);
  return a;
}

// The view need not end in a NUL but inet_pton needs one, hence the bounded copy; 45 characters is
// the longest IPv6 text form and leaves room for the terminator.
std::optional<IpAddr> IpAddr::parse(std::string_view text) {
  if (text.empty() || text.size() > 45) return std::nullopt;
  char buf[64];
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = 0;
  IpAddr a;
  if (inet_pton(AF_INET, buf, a.b.data()) == 1) {
    a.family = 4;
    return a;
  }
  if (inet_pton(AF_INET6, buf, a.b.data()) == 1) {
    a.family = 6;
    return a;
  }
  return std::nullopt;
}

// An address with family 0 gives an empty string, since buf starts zeroed and neither branch runs.
std::string IpAddr::str() const {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (family == 4) inet_ntop(AF_INET, b.data(), buf, sizeof buf);
  else if (family == 6) inet_ntop(AF_INET6, b.data(), buf, sizeof buf);
  return buf;
}

IpAddr maskAddr(const IpAddr& a, unsigned bits) {
  IpAddr m = a;
  size_t total = a.size() * 8;
  for (size_t i = 0; i < a.size(); ++i) {
    size_t first = i * 8;
    // With bits = 20, byte 2 starts at bit 16, so it is partly kept: the shift is 8 - 4 = 4 and
    // the mask 0xF0. Byte 3 starts at bit 24 and becomes zero.
    if (first >= bits) m.b[i] = 0;
    else if (first + 8 > bits) m.b[i] &= static_cast<uint8_t>(0xFF << (8 - (bits - first)));
  }
  // Comparison covers all 16 bytes, so the ones IPv4 leaves unused must be zero for equal prefixes
  // to compare equal.
  for (size_t i = a.size(); i < 16; ++i) m.b[i] = 0;
  (void)total;
  return m;
}

std::optional<IpPrefix> IpPrefix::parse(std::string_view text) {
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto addr = IpAddr::parse(text.substr(0, slash));
  if (!addr) return std::nullopt;
  std::string_view bitsText = text.substr(slash + 1);
  unsigned bits = 0;
  auto [ptr, ec] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
  // from_chars stops at the first non-digit, so the end pointer check is what rejects "8x".
  if (bitsText.empty() || ec != std::errc{} || ptr != bitsText.data() + bitsText.size()) return std::nullopt;
  // This bound, at most 128, also makes the narrowing to uint8_t below lossless.
  if (bits > addr->size() * 8) return std::nullopt;
  return IpPrefix{maskAddr(*addr, bits), static_cast<uint8_t>(bits)};
}

std::string IpPrefix::str() const { return addr.str() + "/" + std::to_string(bits); }

// The family test keeps a /0 prefix from matching addresses of the other family.
bool IpPrefix::contains(const IpAddr& a) const {
  return a.family == addr.family && maskAddr(a, bits) == addr;
}

std::optional<Endpoint> Endpoint::parse(std::string_view text) {
  std::string_view host, portText;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
    auto a = IpAddr::parse(host);
    if (!a || a->family != 6) return std::nullopt;
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
    auto a = IpAddr::parse(host);
    // An IPv6 address without brackets can get this far, as "::1:80" splits into "::1" and "80";
    // the family test turns it away.
    if (!a || a->family != 4) return std::nullopt;
  }
  unsigned port = 0;
  auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || ec != std::errc{} || ptr != portText.data() + portText.size() || port > 65535)
    return std::nullopt;
  return Endpoint{*IpAddr::parse(host), static_cast<uint16_t>(port)};
}

std::string Endpoint::str() const {
  if (addr.family == 6) return "[" + addr.str() + "]:" + std::to_string(port);
  return addr.str() + ":" + std::to_string(port);
}

unsigned Endpoint::toSockaddr(sockaddr_storage& out) const {
  // Zeroing first leaves the fields not set below, such as the IPv6 flow info and scope id, at
  // zero.
  std::memset(&out, 0, sizeof out);
  if (addr.family == 4) {
    auto* s = reinterpret_cast<sockaddr_in*>(&out);
    s->sin_family = AF_INET;
    s->sin_port = htons(port);
    std::memcpy(&s->sin_addr, addr.b.data(), 4);
    return sizeof(sockaddr_in);
  }
  auto* s = reinterpret_cast<sockaddr_in6*>(&out);
  s->sin6_family = AF_INET6;
  s->sin6_port = htons(port);
  std::memcpy(&s->sin6_addr, addr.b.data(), 16);
  return sizeof(sockaddr_in6);
}

std::optional<Endpoint> Endpoint::fromSockaddr(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    auto* s = reinterpret_cast<const sockaddr_in*>(sa);
    return Endpoint{IpAddr::v4(reinterpret_cast<const uint8_t*>(&s->sin_addr)), ntohs(s->sin_port)};
  }
  if (sa->sa_family == AF_INET6) {
    auto* s = reinterpret_cast<const sockaddr_in6*>(sa);
    const auto* b = reinterpret_cast<const uint8_t*>(&s->sin6_addr);
    // A v4-mapped source on a dual-stack socket is the IPv4 peer it stands for.
    static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, mapped, 12) == 0) return Endpoint{IpAddr::v4(b + 12), ntohs(s->sin6_port)};
    return Endpoint{IpAddr::v6(b), ntohs(s->sin6_port)};
  }
  return std::nullopt;
}

std::optional<IpHeaderInfo> inspectIpPacket(const uint8_t* p, size_t n) {
  if (n < 1) return std::nullopt;
  unsigned version = p[0] >> 4;
  if (version == 4) {
    if (n < 20) return std::nullopt;
    size_t ihl = size_t(p[0] & 0x0F) * 4;
    size_t total = size_t(p[2]) << 8 | p[3];
    // The stated length must cover the header and fit the buffer; bytes beyond it are tolerated as
    // padding.
    if (ihl < 20 || total < ihl || total > n) return std::nullopt;
    return IpHeaderInfo{IpAddr::v4(p + 12), IpAddr::v4(p + 16), total};
  }
  if (version == 6) {
    if (n < 40) return std::nullopt;
    // The IPv6 length field leaves out the fixed 40-byte header, unlike IPv4's total: a field of
    // 100 means a 140-byte packet.
    size_t total = 40 + (size_t(p[4]) << 8 | p[5]);
    if (total > n) return std::nullopt;
    return IpHeaderInfo{IpAddr::v6(p + 8), IpAddr::v6(p + 24), total};
  }
  return std::nullopt;
}

}  // namespace qv::wg

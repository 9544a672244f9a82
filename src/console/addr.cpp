/*
 * Judges whether an address means loopback and picks the form in which it is shown. The host:port
 * check and the Host header check both reduce their input to a bare host and leave the verdict to
 * isLoopbackHost.
 */
#include "console/addr.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

#include "net/tcp_stream.h"

namespace qv::console {

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  std::string h(host);
  in_addr a4{};
  if (::inet_pton(AF_INET, h.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  in6_addr a6{};
  // Zones ("fe80::1%eth0") are not loopback; inet_pton refuses them anyway.
  if (::inet_pton(AF_INET6, h.c_str(), &a6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&a6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&a6)) return a6.s6_addr[12] == 127;
    return false;
  }
  return false;
}

bool isLoopback(std::string_view addr) {
  std::string host, port;
  if (!splitHostPort(addr, host, port)) return false;
  return isLoopbackHost(host);
}

std::string displayAddr(std::string_view addr) {
  std::string host, port;
  if (!splitHostPort(addr, host, port)) return std::string(addr);
  if (host == "127.0.0.1" || host == "::1") host = "localhost";
  return joinHostPort(host, port);
}

bool isLoopbackHostHeader(std::string_view hv) {
  if (hv.empty()) return false;
  std::string lower(hv);
  // Host names ignore case, but the comparison with "localhost" does not.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view h(lower);
  std::string host, port;
  if (splitHostPort(h, host, port)) return isLoopbackHost(host);
  // No port: a bare name or address, or a bracketed IPv6 address.
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') return isLoopbackHost(h.substr(1, h.size() - 2));
  return isLoopbackHost(h);
}

}  // namespace qv::console

/*
 * Turns a peer's endpoint text into a numeric address and port. Literals are parsed and rewritten
 * locally; other text goes through a blocking system lookup, and the first IPv4 result is taken.
 */
#include "tunnel/endpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <memory>

#include "transport/ip.h"

namespace qv::tunnel {
namespace {

// The number must use up the whole text, so "51820x" and an empty port are refused, while "0080"
// gives 80.
std::optional<int> numericPort(std::string_view text) {
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || port < 0 || port > 65535)
    return std::nullopt;
  return port;
}

}  // namespace

std::optional<std::string> literalEndpoint(std::string_view text) {
  auto hp = transport::SplitHostPort(text);
  if (!hp) return std::nullopt;
  auto port = numericPort(hp->port);
  auto ip = transport::IPAddr::Parse(hp->host);
  if (!ip || !port) return std::nullopt;
  std::string host = ip->String();
  return (ip->Is6() ? "[" + host + "]" : host) + ":" + std::to_string(*port);
}

Result<std::string> resolveEndpoint(std::string_view text) {
  // Literals go first, which lets an IPv6 literal through although the lookup below asks for IPv4
  // only.
  if (auto literal = literalEndpoint(text)) return *literal;
  auto hp = transport::SplitHostPort(text);
  if (!hp || hp->host.empty() || hp->port.empty()) return fail("address " + std::string(text) + ": missing port in address");

  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the same address from being listed once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(hp->host.c_str(), hp->port.c_str(), &hints, &res);
  if (rc != 0) {
    std::string reason = rc == EAI_NONAME || rc == EAI_NODATA ? "no such host" : gai_strerror(rc);
    return fail("lookup " + hp->host + ": " + reason);
  }
  // Frees the result list on each way out below.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> hold(res, &::freeaddrinfo);
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET) continue;
    auto* sin = reinterpret_cast<sockaddr_in*>(ai->ai_addr);
    char buf[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf);
    // The port comes back in network byte order, so it is swapped before printing.
    return std::string(buf) + ":" + std::to_string(ntohs(sin->sin_port));
  }
  return fail("lookup " + hp->host + ": no such host");
}

}  // namespace qv::tunnel

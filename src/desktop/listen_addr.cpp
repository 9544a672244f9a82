/*
 * Tests whether the preferred address can be listened on by briefly opening a socket there, and
 * otherwise keeps the host but asks for port 0, which lets the kernel pick a free port.
 */
#include "desktop/listen_addr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "net/tcp_stream.h"

namespace qv::desktop {

namespace {

// Whether a listener can be opened on host:port. Like the console's own
// server it sets SO_REUSEADDR, so a port in TIME_WAIT still counts as free.
bool canListen(const std::string& host, const std::string& port) {
  char* end = nullptr;
  long p = std::strtol(port.c_str(), &end, 10);
  // strtol stops at the first non-digit, so "80x" leaves *end set; an empty port would parse as 0
  // and needs its own test.
  if (port.empty() || *end || p < 0 || p > 65535) return false;

  sockaddr_storage ss{};
  socklen_t len = 0;
  int family = AF_INET;
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&ss); ::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(p));
    len = sizeof(sockaddr_in);
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss); ::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(p));
    len = sizeof(sockaddr_in6);
    family = AF_INET6;
  } else {
    // Only numeric addresses are tried; a host name such as "localhost" counts as not listenable.
    return false;
  }
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // With SO_REUSEADDR, bind alone can succeed on a port another socket has bound, so listen is
  // tried too.
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string chooseListenAddress(const std::string& preferred) {
  std::string host, port;
  if (!splitHostPort(preferred, host, port)) return preferred;
  if (canListen(host, port)) return preferred;
  return joinHostPort(host, "0");
}

}  // namespace qv::desktop

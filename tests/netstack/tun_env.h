// A network namespace of the test's own holding a TUN device, and a shuttle
// that carries packets between that TUN and a NetStack. The kernel in the
// namespace then plays the far side of the stack with its real TCP.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "netstack/net_stack.h"

namespace qvtest {

// Moves the calling thread (and every thread and process it starts later)
// into a new unnamed network namespace, so all traffic of the test stays in
// it; the namespace disappears with the process, even one that crashes.
// Then opens the TUN "qvtun0" there with the kernel side at addr4 (and addr6).
class TunNamespace {
 public:
  static qv::Result<std::unique_ptr<TunNamespace>> create(const std::string& addr4, const std::string& addr6,
                                                          int mtu);
  ~TunNamespace();
  int fd() const { return fd_; }

 private:
  explicit TunNamespace(int fd) : fd_(fd) {}
  int fd_;
};

// Packets lwIP sends go into the TUN; what the kernel sends comes back.
class TunShuttle {
 public:
  TunShuttle(int tunFd, qv::NetStack& stack);
  ~TunShuttle();
  // Packets the stack sends to this IPv4 address (host order) are dropped:
  // a host that never answers.
  void blackhole(std::uint32_t addr) { blackhole_.store(addr); }

 private:
  void readLoop();
  int fd_;
  qv::NetStack& stack_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> blackhole_{0};
  std::thread reader_;
};

// Whether tests that need a namespace can run here, and why not.
std::string namespaceUnavailableReason();

}  // namespace qvtest

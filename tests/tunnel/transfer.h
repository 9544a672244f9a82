// Bulk TCP exchanges with checksums. The client sends a 24-byte header (the
// number of bytes it will send, the number it wants back, a seed), then its
// bytes; the server sends the wanted bytes, then the SHA-256 of everything
// it received. Both directions run at once; the bytes are a pattern derived
// from the seed, so either side can check the other's.
#pragma once

#include <atomic>
#include <chrono>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "net/await.h"
#include "net/stream.h"

namespace qvtest {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  void update(const std::uint8_t* p, std::size_t n);
  Digest finish();

 private:
  void* ctx_;
};

// The deterministic bytes of a transfer: a xorshift stream from the seed.
class Pattern {
 public:
  explicit Pattern(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ULL | 1) {}
  void fill(std::uint8_t* p, std::size_t n);

 private:
  std::uint64_t s_;
  std::uint64_t word_ = 0;
  int left_ = 0;
};

// A TCP server of the kernel on ip:port of the calling thread's namespace
// that answers exchanges, each connection on threads of its own.
class KernelExchangeServer {
 public:
  KernelExchangeServer(const std::string& ip, std::uint16_t port);
  ~KernelExchangeServer();
  bool ok() const { return fd_ >= 0; }
  // Connections whose exchange the server finished.
  int served() const { return served_.load(); }
  // served() once `n` connections have ended either way (or `limit` has
  // passed): the server counts a connection after its last write, which the
  // client may have read already.
  int servedOnceEnded(int n, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
  // Connections whose bytes did not arrive whole (cut short).
  int broken() const { return broken_.load(); }

 private:
  void acceptLoop();
  void serve(int fd);
  int fd_ = -1;
  int wakeFd_ = -1;
  std::atomic<int> served_{0}, broken_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

struct ExchangeResult {
  std::uint64_t sent = 0, received = 0;
};

// The client side over a stream: sends up bytes, wants down bytes back and
// checks both directions. Errors name what did not match.
qv::Task<qv::Result<ExchangeResult>> exchange(qv::Stream s, std::uint64_t up, std::uint64_t down, std::uint64_t seed);

}  // namespace qvtest

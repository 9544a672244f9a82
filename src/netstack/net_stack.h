// The userspace TCP/IP stack (lwIP) behind the tunnel: a packet device with
// two ends, and TCP over it as qv::Streams.
//
//   auto st = NetStack::create({.address = "10.77.1.2", .prefixLength = 16});
//   (*st)->setOutput([&](std::span<const uint8_t> pkt) { device.sendPacket(pkt); });
//   device.onPacket([&](std::span<const uint8_t> pkt) { (*st)->input(pkt); });
//   auto s = co_await (*st)->dialTcp(ctx, "10.77.3.4", 8443);
//
// lwIP has one stack per process, so at most one NetStack exists at a time;
// after one is shut down and destroyed another can be created.
//
// Threading: every method may be called from any thread. lwIP runs on a
// thread of its own; stream completions are posted to the executor of the
// coroutine that dialled or accepted. The output function runs with lwIP's
// core lock held (on lwIP's thread, or on a thread that is just writing to a
// stream): it must be quick and must not call back into this stack except
// input().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "net/await.h"
#include "net/stream.h"
#include "netstack/tcp_listener.h"

namespace qv {

struct NetStackConfig {
  std::string address;     // local IPv4 address, e.g. "10.77.1.2"
  int prefixLength = 32;   // of the local network
  std::string address6;    // optional local IPv6 address
  int mtu = 1420;
};

class NetStack {
 public:
  using OutputFn = std::function<void(std::span<const std::uint8_t>)>;
  using FlushFn = std::function<void()>;

  // Starts lwIP (once per process) and adds the interface, up and default.
  static Result<std::shared_ptr<NetStack>> create(const NetStackConfig& cfg);
  ~NetStack();  // shuts down
  NetStack(const NetStack&) = delete;
  NetStack& operator=(const NetStack&) = delete;

  // Where the IP packets lwIP sends go; without one they are dropped. The
  // packet is only valid during the call. out runs under the core lock, so it
  // should only queue; flush, when given, runs on the same thread right after
  // that thread has released the core lock, to send what out queued.
  void setOutput(OutputFn out, FlushFn flush = {});
  // Hands received IP packets to lwIP (copied): the batch is processed on the
  // calling thread under one hold of the core lock. Called from the output
  // function, the packets go to lwIP's thread instead. Returns how many were
  // taken; the rest were dropped: the stack is shut down, a packet is empty or
  // too big, memory ran out, or (from the output function) lwIP's queue is
  // full.
  std::size_t inputBatch(std::span<const std::span<const std::uint8_t>> packets);
  bool input(std::span<const std::uint8_t> packet);

  // Opens a TCP connection to a numeric address before ctx ends (then ctx's
  // error; the attempt is aborted). Failures read "dial tcp ADDR: connection
  // refused" and the like.
  Task<Result<Stream>> dialTcp(Ctx ctx, std::string address, std::uint16_t port);
  // The same for "ip:port" or "[ip6]:port".
  Task<Result<Stream>> dialTcp(Ctx ctx, std::string_view hostPort);

  // Listens on port of every local address (0: lwIP picks one).
  Result<TcpListener> listenTcp(std::uint16_t port);

  // Resets every connection and listener of this stack (their operations
  // fail with network_down), removes the interface and stops taking input.
  // Idempotent; must not be called from the output function.
  void shutdown();

  const std::string& address() const;
  int mtu() const;
  // Input packets dropped because lwIP's queue was full or memory ran out.
  std::uint64_t droppedInput() const;
  // Connections of this stack that lwIP still holds (for diagnostics).
  std::size_t connectionCount() const;

  struct Impl;

 private:
  explicit NetStack(std::unique_ptr<Impl> im);
  std::unique_ptr<Impl> im_;
};

}  // namespace qv

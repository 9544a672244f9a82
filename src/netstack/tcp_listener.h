// The listening side of TCP over the userspace network stack.
#pragma once

#include <cstdint>
#include <memory>

#include "net/await.h"
#include "net/stream.h"

namespace qv {

namespace netstack {
class ListenState;
}

// Accepts TCP connections on one port of the stack (every local address).
// Made by NetStack::listenTcp. Closing it (or destroying it) stops listening,
// resets the connections nobody accepted yet and makes a waiting accept fail.
// Not for use by two threads at once; accept runs one at a time.
class TcpListener {
 public:
  TcpListener() = default;
  explicit TcpListener(std::shared_ptr<netstack::ListenState> st) : st_(std::move(st)) {}
  TcpListener(TcpListener&& o) noexcept = default;
  TcpListener& operator=(TcpListener&& o) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  // The next connection, before ctx ends (then ctx's error). The stream's
  // completions run on the executor of the awaiting coroutine.
  Task<Result<Stream>> accept(Ctx ctx);
  std::uint16_t port() const;
  void close();
  explicit operator bool() const { return st_ != nullptr; }

 private:
  std::shared_ptr<netstack::ListenState> st_;
};

}  // namespace qv

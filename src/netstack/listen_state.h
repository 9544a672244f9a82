// A listening pcb of the userspace stack and the connections lwIP accepted
// on it that nobody has taken yet. Guarded by lwIP's core lock, like TcpConn.
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "base/error.h"
#include "netstack/completion.h"
#include "netstack/lwip.h"
#include "netstack/registry.h"
#include "netstack/tcp_conn.h"

namespace qv::netstack {

class ListenState : public std::enable_shared_from_this<ListenState> {
 public:
  using AcceptHandler = asio::any_completion_handler<void(error_code, std::shared_ptr<TcpConn>)>;

  // Connections lwIP completes while this many wait untaken are reset.
  static constexpr std::size_t kMaxQueued = 128;

  // Listens on every address of the stack. Core lock held.
  static Result<std::shared_ptr<ListenState>> openLocked(std::shared_ptr<Registry> reg, std::uint16_t port);

  // Waits for the next connection; it completes on ex, and the connection's
  // completions go to ex from then on.
  template <class Token>
  auto asyncAccept(asio::any_io_executor ex, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::shared_ptr<TcpConn>)>(
        [self = shared_from_this(), ex](auto handler) { self->startAccept(ex, AcceptHandler(std::move(handler))); },
        token);
  }

  void close();
  void closeLocked(error_code why);
  std::uint16_t port() const { return port_; }

 private:
  ListenState() = default;
  void startAccept(asio::any_io_executor ex, AcceptHandler h);
  void cancel(std::uint64_t id);
  static err_t onAccept(void* arg, tcp_pcb* newpcb, err_t err);

  tcp_pcb* pcb_ = nullptr;
  std::shared_ptr<ListenState> pin_;
  std::shared_ptr<Registry> reg_;
  std::deque<std::shared_ptr<TcpConn>> queue_;
  std::optional<PendingOp<AcceptHandler>> waiter_;
  error_code err_;
  std::uint16_t port_ = 0;
  std::uint64_t nextId_ = 1;
};

}  // namespace qv::netstack

// One TCP connection of the userspace stack: the lwIP pcb, the data lwIP
// handed us and not yet read, and the operations waiting on it.
//
// Threading: every member is guarded by lwIP's core lock. lwIP calls the
// static callbacks on its own thread with that lock held; the public methods
// take it themselves. While the pcb is attached the connection keeps itself
// alive (lwIP only holds a raw pointer to it); once lwIP reports an error the
// pcb is gone and is never touched again.
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "net/stream.h"
#include "netstack/completion.h"
#include "netstack/lwip.h"
#include "netstack/registry.h"

namespace qv::netstack {

class TcpConn : public std::enable_shared_from_this<TcpConn> {
 public:
  using ConnectHandler = asio::any_completion_handler<void(error_code)>;

  // Takes over a new pcb (one to connect, or one lwIP just accepted): sets
  // the callbacks and registers with the stack. Core lock held.
  static std::shared_ptr<TcpConn> adoptLocked(tcp_pcb* pcb, std::shared_ptr<Registry> reg, bool connecting);
  ~TcpConn();

  // Where completions go; set before the first operation. Core lock held.
  void setExecutorLocked(asio::any_io_executor ex) { ex_ = std::move(ex); }
  const asio::any_io_executor& executor() const { return ex_; }

  template <class Token>
  auto asyncConnect(const ip_addr_t& ip, std::uint16_t port, Token&& token) {
    return asio::async_initiate<Token, void(error_code)>(
        [self = shared_from_this(), ip, port](auto handler) {
          self->startConnect(ip, port, ConnectHandler(std::move(handler)));
        },
        token);
  }

  void readSome(asio::mutable_buffer buf, IoHandler h);
  void writeSome(asio::const_buffer buf, IoHandler h);
  // Closes gracefully (FIN after the queued data; lwIP finishes on its own),
  // falling back to a reset. Waiting operations complete with operation_aborted.
  void close();
  // Resets the connection at once; waiting and later operations fail with why.
  void abortLocked(error_code why);

  // ip:port texts, known once connected.
  std::string localAddress() const;
  std::string remoteAddress() const;

 private:
  enum class Op { Connect, Read, Write };
  struct ReadOp : PendingOp<IoHandler> {
    using PendingOp::PendingOp;
    asio::mutable_buffer buf;
  };
  struct WriteOp : PendingOp<IoHandler> {
    using PendingOp::PendingOp;
    asio::const_buffer buf;
  };

  TcpConn() = default;

  void startConnect(ip_addr_t ip, std::uint16_t port, ConnectHandler h);
  void cancel(Op op, std::uint64_t id);

  bool finishReadLocked(ReadOp& op);
  bool finishWriteLocked(WriteOp& op);
  std::size_t consumeLocked(asio::mutable_buffer buf);
  void failLocked(error_code why);
  void completeAllLocked(error_code why);
  void detachLocked();
  void releaseLocked();
  void captureAddressesLocked();
  void freeRxLocked();

  static err_t onConnected(void* arg, tcp_pcb* pcb, err_t err);
  static err_t onRecv(void* arg, tcp_pcb* pcb, pbuf* p, err_t err);
  static err_t onSent(void* arg, tcp_pcb* pcb, u16_t len);
  static void onErr(void* arg, err_t err);

  tcp_pcb* pcb_ = nullptr;
  std::shared_ptr<TcpConn> pin_;  // set while lwIP may call us back
  std::shared_ptr<Registry> reg_;
  asio::any_io_executor ex_;

  bool connecting_ = false;
  bool closed_ = false;  // closed by us
  bool eof_ = false;     // the peer sent FIN
  error_code err_;       // the connection failed

  std::deque<pbuf*> rx_;  // received chains, oldest first
  std::size_t rxOffset_ = 0;  // bytes of rx_.front() already read

  std::optional<PendingOp<ConnectHandler>> connect_;
  std::optional<ReadOp> read_;
  std::optional<WriteOp> write_;
  std::uint64_t nextId_ = 1;

  std::string local_, remote_;
};

}  // namespace qv::netstack

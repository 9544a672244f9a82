/*
 * Turns lwIP's raw callbacks into asynchronous connect, read and write operations, with all state
 * guarded by the core lock. A read or write is first tried at once; if it cannot finish it is
 * parked, at most one of each kind, and onRecv or onSent tries it again. While lwIP may call back,
 * the object keeps itself alive through pin_. The connection ends through close, abortLocked or
 * failLocked, which complete what is parked before giving up that reference.
 */
#include "netstack/tcp_conn.h"

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>

#include "net/tcp_stream.h"
#include "netstack/net_error.h"

namespace qv::netstack {

namespace aerr = boost::asio::error;

namespace {

// lwIP writes IPv6 in upper case; the usual form is lower case and shortest.
std::string addrText(const ip_addr_t& ip, u16_t port) {
  char buf[IPADDR_STRLEN_MAX];
  const char* t = ipaddr_ntoa_r(&ip, buf, sizeof buf);
  std::string text = t ? t : "";
  boost::system::error_code ec;
  auto a = asio::ip::make_address(text, ec);
  return joinHostPort(ec ? text : a.to_string(), std::to_string(port));
}

}  // namespace

// lwIP and the registry hold only raw pointers to the connection, so pin_ makes it own itself
// until releaseLocked breaks the cycle. A pcb that is already connected has both addresses, so
// they are captured here; otherwise onConnected does it.
std::shared_ptr<TcpConn> TcpConn::adoptLocked(tcp_pcb* pcb, std::shared_ptr<Registry> reg, bool connecting) {
  std::shared_ptr<TcpConn> c(new TcpConn());
  c->pcb_ = pcb;
  c->pin_ = c;
  c->connecting_ = connecting;
  c->reg_ = std::move(reg);
  c->reg_->conns.insert(c.get());
  tcp_arg(pcb, c.get());
  tcp_recv(pcb, &TcpConn::onRecv);
  tcp_sent(pcb, &TcpConn::onSent);
  tcp_err(pcb, &TcpConn::onErr);
  tcp_nagle_disable(pcb);
  if (!connecting) c->captureAddressesLocked();
  return c;
}

TcpConn::~TcpConn() {
  // Only reached once lwIP has let go of us (pin_ is gone), so no callback can
  // race with this; pbuf_free needs no core lock.
  for (pbuf* p : rx_) pbuf_free(p);
}

// The addresses are kept as text so that they can still be read after pcb_ has become null.
void TcpConn::captureAddressesLocked() {
  if (!pcb_) return;
  local_ = addrText(pcb_->local_ip, pcb_->local_port);
  remote_ = addrText(pcb_->remote_ip, pcb_->remote_port);
}

std::string TcpConn::localAddress() const {
  CoreLock lk;
  return local_;
}

std::string TcpConn::remoteAddress() const {
  CoreLock lk;
  return remote_;
}

void TcpConn::startConnect(ip_addr_t ip, std::uint16_t port, ConnectHandler h) {
  CoreLock lk;
  PendingOp<ConnectHandler> op(std::move(h), ex_, nextId_++);
  if (!pcb_ || closed_) {
    op.complete(err_ ? err_ : error_code(aerr::bad_descriptor));
    return;
  }
  armCancellation(op.handler, shared_from_this(), op.id,
                  [](TcpConn& c, std::uint64_t id) { c.cancel(Op::Connect, id); });
  // The operation is parked before tcp_connect is called, so that an immediate failure reaches its
  // handler through abortLocked like any later one.
  connect_.emplace(std::move(op));
  connecting_ = true;
  remote_ = addrText(ip, port);
  err_t e = tcp_connect(pcb_, &ip, port, &TcpConn::onConnected);
  if (e != ERR_OK) abortLocked(codeFromLwipCall(e));
}

// The id ties a cancellation to the operation it was armed for: one that arrives late finds
// another id, or nothing parked, and does no harm to a newer operation. Cancelling a connect gives
// up the whole connection, while a parked read or write has moved no bytes yet, so it ends with
// zero and the connection stays usable.
void TcpConn::cancel(Op op, std::uint64_t id) {
  CoreLock lk;
  switch (op) {
    case Op::Connect:
      if (connect_ && connect_->id == id) abortLocked(aerr::operation_aborted);
      break;
    case Op::Read:
      if (read_ && read_->id == id) {
        read_->complete(error_code(aerr::operation_aborted), std::size_t(0));
        read_.reset();
      }
      break;
    case Op::Write:
      if (write_ && write_->id == id) {
        write_->complete(error_code(aerr::operation_aborted), std::size_t(0));
        write_.reset();
      }
      break;
  }
}

void TcpConn::readSome(asio::mutable_buffer buf, IoHandler h) {
  CoreLock lk;
  ReadOp op(std::move(h), ex_, nextId_++);
  op.buf = buf;
  if (read_) {
    op.complete(error_code(aerr::in_progress), std::size_t(0));
    return;
  }
  if (finishReadLocked(op)) return;
  armCancellation(op.handler, shared_from_this(), op.id,
                  [](TcpConn& c, std::uint64_t id) { c.cancel(Op::Read, id); });
  read_.emplace(std::move(op));
}

void TcpConn::writeSome(asio::const_buffer buf, IoHandler h) {
  CoreLock lk;
  WriteOp op(std::move(h), ex_, nextId_++);
  op.buf = buf;
  if (write_) {
    op.complete(error_code(aerr::in_progress), std::size_t(0));
    return;
  }
  if (finishWriteLocked(op)) return;
  armCancellation(op.handler, shared_from_this(), op.id,
                  [](TcpConn& c, std::uint64_t id) { c.cancel(Op::Write, id); });
  write_.emplace(std::move(op));
}

// Completes the read when it can: queued data first, then the peer's FIN,
// then the connection's error.
bool TcpConn::finishReadLocked(ReadOp& op) {
  if (closed_) {
    op.complete(error_code(aerr::bad_descriptor), std::size_t(0));
  } else if (op.buf.size() == 0) {
    op.complete(error_code(), std::size_t(0));
  } else if (!rx_.empty()) {
    std::size_t n = consumeLocked(op.buf);
    op.complete(error_code(), n);
  } else if (eof_) {
    op.complete(error_code(aerr::eof), std::size_t(0));
  } else if (err_) {
    op.complete(err_, std::size_t(0));
  } else {
    return false;
  }
  return true;
}

// Queues as much as the send buffer takes (the data is copied), and completes
// once it is queued. With no room the write waits for the peer's ACKs.
bool TcpConn::finishWriteLocked(WriteOp& op) {
  error_code ec;
  if (closed_) {
    ec = aerr::bad_descriptor;
  } else if (err_) {
    ec = err_ == aerr::not_connected ? error_code(aerr::broken_pipe) : err_;
  } else if (!pcb_) {
    ec = aerr::not_connected;
  } else if (op.buf.size() == 0) {
    op.complete(error_code(), std::size_t(0));
    return true;
  } else {
    // Both limits count: bytes free in the send buffer and pbufs queued, the latter at most (4 *
    // 4194304 + 1459) / 1460 = 11492.
    std::size_t room = tcp_sndqueuelen(pcb_) >= TCP_SND_QUEUELEN ? 0 : tcp_sndbuf(pcb_);
    // tcp_write takes a 16-bit length, so with enough room a write of 200000 bytes completes with
    // 65535 and the caller has to send the rest.
    std::size_t n = std::min({op.buf.size(), room, std::size_t(0xFFFF)});
    if (n == 0) return false;
    err_t e = tcp_write(pcb_, op.buf.data(), static_cast<u16_t>(n), TCP_WRITE_FLAG_COPY);
    // Waiting is only right while something is queued, since its ACK brings onSent and another
    // try. With an empty queue nothing would wake the write, so the error is reported instead.
    if (e == ERR_MEM && tcp_sndqueuelen(pcb_) != 0) return false;  // room comes back with ACKs
    if (e != ERR_OK) {
      ec = codeFromLwipCall(e);
    } else {
      tcp_output(pcb_);
      op.complete(error_code(), n);
      return true;
    }
  }
  op.complete(ec, std::size_t(0));
  return true;
}

std::size_t TcpConn::consumeLocked(asio::mutable_buffer buf) {
  auto* dst = static_cast<char*>(buf.data());
  std::size_t total = 0;
  while (total < buf.size() && !rx_.empty()) {
    pbuf* p = rx_.front();
    // rxOffset_ is how much of the front pbuf chain was read already. With a chain of 1460 bytes
    // and a buffer of 1000, the first read leaves the offset at 1000; the next takes the other
    // 460, frees the chain and sets the offset back to 0.
    std::size_t n = std::min<std::size_t>(p->tot_len - rxOffset_, buf.size() - total);
    pbuf_copy_partial(p, dst + total, static_cast<u16_t>(n), static_cast<u16_t>(rxOffset_));
    total += n;
    rxOffset_ += n;
    if (rxOffset_ == p->tot_len) {
      rx_.pop_front();
      pbuf_free(p);
      rxOffset_ = 0;
    }
  }
  // Reopen the receive window only for what the reader has taken.
  if (pcb_) {
    // tcp_recved also takes 16 bits: 100000 bytes are given back as 65535 and then 34465.
    for (std::size_t left = total; left > 0;) {
      auto chunk = static_cast<u16_t>(std::min<std::size_t>(left, 0xFFFF));
      tcp_recved(pcb_, chunk);
      left -= chunk;
    }
  }
  return total;
}

void TcpConn::freeRxLocked() {
  for (pbuf* p : rx_) pbuf_free(p);
  rx_.clear();
  rxOffset_ = 0;
}

void TcpConn::completeAllLocked(error_code why) {
  if (connect_) {
    connect_->complete(why);
    connect_.reset();
  }
  if (read_) {
    // finishReadLocked goes first so that a reader gets end of file or the recorded error where
    // there is one, and why only otherwise.
    if (!finishReadLocked(*read_)) read_->complete(why, std::size_t(0));
    read_.reset();
  }
  if (write_) {
    write_->complete(why, std::size_t(0));
    write_.reset();
  }
}

// After tcp_close the pcb can outlive this object, and tcp_abort calls the error callback;
// clearing the argument and callbacks keeps both from reaching the connection again.
void TcpConn::detachLocked() {
  if (!pcb_) return;
  tcp_arg(pcb_, nullptr);
  tcp_recv(pcb_, nullptr);
  tcp_sent(pcb_, nullptr);
  tcp_err(pcb_, nullptr);
}

void TcpConn::releaseLocked() {
  if (reg_) reg_->conns.erase(this);
  pin_.reset();  // callers hold their own reference until they return
}

void TcpConn::close() {
  CoreLock lk;
  if (closed_) return;
  auto keep = shared_from_this();
  completeAllLocked(aerr::operation_aborted);
  // Set only after the parked operations are completed: otherwise finishReadLocked would give a
  // waiting read bad_descriptor instead of operation_aborted.
  closed_ = true;
  freeRxLocked();
  if (pcb_) {
    tcp_pcb* p = pcb_;
    detachLocked();
    pcb_ = nullptr;
    // tcp_close can fail for lack of memory and then leaves the pcb alive; with its callbacks gone
    // nobody would retry, so it is aborted.
    if (connecting_ || tcp_close(p) != ERR_OK) tcp_abort(p);
  }
  releaseLocked();
}

void TcpConn::abortLocked(error_code why) {
  auto keep = shared_from_this();
  // The first cause is kept and is what later reads and writes see.
  if (!err_) err_ = why;
  completeAllLocked(why);
  if (pcb_) {
    tcp_pcb* p = pcb_;
    detachLocked();
    pcb_ = nullptr;
    tcp_abort(p);
  }
  releaseLocked();
}

// For a pcb that lwIP has freed itself, so unlike abortLocked this makes no call on it.
void TcpConn::failLocked(error_code why) {
  auto keep = shared_from_this();
  if (!err_) err_ = why;
  // Must come before completeAllLocked, so that a parked read ends with eof. Later writes get
  // broken_pipe for the same error.
  if (why == aerr::not_connected) eof_ = true;
  completeAllLocked(err_);
  releaseLocked();
}

// Runs only for a successful connect; lwIP reports a failed attempt through onErr.
err_t TcpConn::onConnected(void* arg, tcp_pcb*, err_t) {
  auto* c = static_cast<TcpConn*>(arg);
  if (!c) return ERR_OK;
  c->connecting_ = false;
  c->captureAddressesLocked();
  if (c->connect_) {
    c->connect_->complete(error_code());
    c->connect_.reset();
  }
  return ERR_OK;
}

err_t TcpConn::onRecv(void* arg, tcp_pcb* pcb, pbuf* p, err_t) {
  auto* c = static_cast<TcpConn*>(arg);
  if (!c) {
    if (p) {
      tcp_recved(pcb, p->tot_len);
      pbuf_free(p);
    }
    return ERR_OK;
  }
  // Returning ERR_OK makes the pbuf ours. tcp_recved is left to consumeLocked, so unread data
  // keeps the receive window smaller. A null p is the peer's FIN: data queued before it is still
  // read first.
  if (p) {
    c->rx_.push_back(p);
  } else {
    c->eof_ = true;
  }
  if (c->read_ && c->finishReadLocked(*c->read_)) c->read_.reset();
  return ERR_OK;
}

err_t TcpConn::onSent(void* arg, tcp_pcb*, u16_t) {
  auto* c = static_cast<TcpConn*>(arg);
  if (c && c->write_ && c->finishWriteLocked(*c->write_)) c->write_.reset();
  return ERR_OK;
}

void TcpConn::onErr(void* arg, err_t err) {
  auto* c = static_cast<TcpConn*>(arg);
  if (!c) return;
  c->pcb_ = nullptr;  // lwIP has freed it already
  // connecting_ is still set if the handshake never finished, which is what separates a refused
  // connection from a reset one.
  c->failLocked(codeFromLwipErr(err, c->connecting_));
}

}  // namespace qv::netstack

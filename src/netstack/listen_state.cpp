/*
 * Accepts TCP connections from lwIP and hands them to asynchronous waiters. onAccept gives a new
 * connection to the waiting accept if there is one and queues it otherwise; startAccept takes from
 * the queue before it waits, so a waiter and a queued connection never coexist. The functions
 * named Locked, and onAccept, run with the core lock already held, while startAccept, cancel and
 * close take it themselves. Completions are posted, so no handler runs under the lock.
 */
#include "netstack/listen_state.h"

#include <boost/asio/error.hpp>

#include "netstack/net_error.h"

namespace qv::netstack {

namespace aerr = boost::asio::error;

Result<std::shared_ptr<ListenState>> ListenState::openLocked(std::shared_ptr<Registry> reg, std::uint16_t port) {
  std::string where = "listen tcp :" + std::to_string(port);
  if (reg->closed) return fail(Error::wrap(where, errorFromCode(aerr::network_down)));
  tcp_pcb* pcb = tcp_new_ip_type(IPADDR_TYPE_ANY);
  if (!pcb) return fail(Error::wrap(where, errorFromCode(aerr::no_buffer_space)));
  ip_set_option(pcb, SOF_REUSEADDR);  // a port in TIME_WAIT can be listened on again
  err_t e = tcp_bind(pcb, IP_ANY_TYPE, port);
  if (e != ERR_OK) {
    tcp_abort(pcb);
    return fail(Error::wrap(where, errorFromCode(codeFromLwipCall(e))));
  }
  // On success lwIP frees pcb and returns a smaller listening one, so pcb must not be touched
  // again; on failure pcb is still ours to abort.
  tcp_pcb* lpcb = tcp_listen_with_backlog_and_err(pcb, TCP_DEFAULT_LISTEN_BACKLOG, &e);
  if (!lpcb) {
    tcp_abort(pcb);
    return fail(Error::wrap(where, errorFromCode(codeFromLwipCall(e))));
  }
  std::shared_ptr<ListenState> st(new ListenState());
  st->pcb_ = lpcb;
  // lwIP and the registry hold only raw pointers, so the object keeps itself alive until
  // closeLocked drops this reference.
  st->pin_ = st;
  st->reg_ = std::move(reg);
  // Read back from the pcb because binding port 0 makes lwIP choose one.
  st->port_ = lpcb->local_port;
  st->reg_->listeners.insert(st.get());
  tcp_arg(lpcb, st.get());
  tcp_accept(lpcb, &ListenState::onAccept);
  return st;
}

void ListenState::startAccept(asio::any_io_executor ex, AcceptHandler h) {
  CoreLock lk;
  PendingOp<AcceptHandler> op(std::move(h), ex, nextId_++);
  if (waiter_) {
    op.complete(error_code(aerr::in_progress), std::shared_ptr<TcpConn>());
    return;
  }
  if (!queue_.empty()) {
    auto conn = std::move(queue_.front());
    queue_.pop_front();
    conn->setExecutorLocked(ex);
    op.complete(error_code(), std::move(conn));
    return;
  }
  if (err_ || !pcb_) {
    op.complete(err_ ? err_ : error_code(aerr::bad_descriptor), std::shared_ptr<TcpConn>());
    return;
  }
  armCancellation(op.handler, shared_from_this(), op.id, [](ListenState& s, std::uint64_t id) { s.cancel(id); });
  waiter_.emplace(std::move(op));
}

// If accept 1 has completed and accept 2 is waiting, a late cancel(1) finds id 2 and does nothing.
void ListenState::cancel(std::uint64_t id) {
  CoreLock lk;
  if (waiter_ && waiter_->id == id) {
    waiter_->complete(error_code(aerr::operation_aborted), std::shared_ptr<TcpConn>());
    waiter_.reset();
  }
}

err_t ListenState::onAccept(void* arg, tcp_pcb* newpcb, err_t err) {
  auto* st = static_cast<ListenState*>(arg);
  if (err != ERR_OK || !newpcb) return ERR_VAL;
  if (!st || !st->pcb_ || st->queue_.size() >= kMaxQueued) {
    // ERR_ABRT tells lwIP that the pcb is already gone; with another error it would abort the
    // freed pcb again. With 128 connections queued, the next one ends here.
    tcp_abort(newpcb);
    return ERR_ABRT;
  }
  auto conn = TcpConn::adoptLocked(newpcb, st->reg_, false);
  if (st->waiter_) {
    conn->setExecutorLocked(st->waiter_->ex);
    st->waiter_->complete(error_code(), std::move(conn));
    st->waiter_.reset();
  } else {
    st->queue_.push_back(std::move(conn));
  }
  return ERR_OK;
}

void ListenState::close() {
  CoreLock lk;
  closeLocked(aerr::operation_aborted);
}

void ListenState::closeLocked(error_code why) {
  // pin_ doubles as the "still open" mark, so a second close does nothing. keep holds the object
  // until the function returns, since pin_ may be the last reference.
  if (!pin_) return;
  auto keep = shared_from_this();
  if (!err_) err_ = why;
  if (waiter_) {
    waiter_->complete(why, std::shared_ptr<TcpConn>());
    waiter_.reset();
  }
  for (auto& c : queue_) c->abortLocked(aerr::connection_aborted);
  queue_.clear();
  if (pcb_) {
    tcp_arg(pcb_, nullptr);
    tcp_accept(pcb_, nullptr);
    tcp_close(pcb_);  // never fails for a listening pcb
    pcb_ = nullptr;
  }
  reg_->listeners.erase(this);
  pin_.reset();
}

}  // namespace qv::netstack

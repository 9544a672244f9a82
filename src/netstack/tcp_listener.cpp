/*
 * A movable handle over a shared listen state, whose accepted connections are handed out as
 * streams. A running accept holds its own reference to that state, so closing has to go through
 * the state to reach it.
 */
#include "netstack/tcp_listener.h"

#include "netstack/listen_state.h"
#include "netstack/lwip_stream.h"
#include "netstack/net_error.h"

namespace qv {

TcpListener& TcpListener::operator=(TcpListener&& o) noexcept {
  if (this != &o) {
    // Dropping the old pointer would not stop the old listener while a pending accept still shares
    // its state.
    close();
    st_ = std::move(o.st_);
  }
  return *this;
}

TcpListener::~TcpListener() { close(); }

void TcpListener::close() {
  if (st_) st_->close();
}

std::uint16_t TcpListener::port() const { return st_ ? st_->port() : 0; }

namespace {

Task<Result<Stream>> acceptOnce(std::shared_ptr<netstack::ListenState> st) {
  auto ex = co_await asio::this_coro::executor;
  auto [ec, conn] = co_await st->asyncAccept(ex, useTuple);
  if (ec) co_return fail(Error::wrap("accept tcp :" + std::to_string(st->port()), netstack::errorFromCode(ec)));
  co_return netstack::makeLwipStream(std::move(conn));
}

}  // namespace

Task<Result<Stream>> TcpListener::accept(Ctx ctx) {
  if (!st_) return []() -> Task<Result<Stream>> { co_return fail("accept tcp: listener is closed"); }();
  return runCtx<Stream>(std::move(ctx), acceptOnce(st_));
}

}  // namespace qv

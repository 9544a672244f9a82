// Running awaitables under a Context: when the context ends, the operation
// in flight is cancelled and the context's error (time-out or cancelled) is
// what the caller sees.
#pragma once

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/as_tuple.hpp>

#include "net/context.h"

namespace qv {

template <class T>
using Task = asio::awaitable<T>;

constexpr auto useTuple = asio::as_tuple(asio::use_awaitable);

namespace detail {
// Bridges a context's end to an Asio cancellation signal on an executor.
struct CtxCancel {
  explicit CtxCancel(const Ctx& ctx, const asio::any_io_executor& ex)
      : sig(std::make_shared<asio::cancellation_signal>()),
        guard(ctx, [s = sig, ex] {
          asio::post(ex, [s] { s->emit(asio::cancellation_type::terminal); });
        }) {}
  // The operation has completed when this goes; an emit that the context's
  // end already posted must not reach the handler it left in the slot (that
  // handler points into the finished operation's timer or socket).
  ~CtxCancel() { sig->slot().clear(); }
  CtxCancel(const CtxCancel&) = delete;
  CtxCancel& operator=(const CtxCancel&) = delete;

  std::shared_ptr<asio::cancellation_signal> sig;
  DoneGuard guard;
};
}  // namespace detail

// Runs op until it completes or ctx ends. On the end of ctx the result is
// ctx's error, whatever op returned while being torn down.
template <class T>
Task<Result<T>> runCtx(Ctx ctx, Task<Result<T>> op) {
  if (ctx->done()) co_return fail(ctx->err());
  auto ex = co_await asio::this_coro::executor;
  detail::CtxCancel cc(ctx, ex);
  std::exception_ptr eptr;
  Result<T> r = fail("operation did not complete");
  try {
    r = co_await asio::co_spawn(ex, std::move(op),
                                asio::bind_cancellation_slot(cc.sig->slot(), asio::use_awaitable));
  } catch (const boost::system::system_error& e) {
    if (!ctx->done()) r = fail(Error::fromCode(e.code()));
  }
  if (ctx->done()) co_return fail(ctx->err());
  co_return r;
}

// Waits d, or until ctx ends (then its error).
inline Task<Error> sleepCtx(Ctx ctx, Clock::duration d) {
  auto ex = co_await asio::this_coro::executor;
  if (ctx->done()) co_return ctx->err();
  asio::steady_timer t(ex, d);
  detail::CtxCancel cc(ctx, ex);
  co_await t.async_wait(asio::bind_cancellation_slot(cc.sig->slot(), useTuple));
  if (ctx->done()) co_return ctx->err();
  co_return Error();
}

}  // namespace qv

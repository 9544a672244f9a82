// Pending asynchronous operations whose completions come from lwIP's
// thread. A completion is always posted to the executor of the stream (never
// run inline), the handler then runs on its own associated executor, and the
// operation keeps the executor's work count up while it waits.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <cstdint>
#include <memory>
#include <utility>

namespace qv::netstack {

namespace asio = boost::asio;

// Posts handler(args...) to ex. The handler's cancellation slot is cleared
// first: our cancellation callback must not outlive the operation.
template <class Handler, class... Args>
void postCompletion(const asio::any_io_executor& ex, Handler h, Args... args) {
  asio::post(ex, [ex, h = std::move(h), args...]() mutable {
    auto slot = asio::get_associated_cancellation_slot(h);
    if (slot.is_connected()) slot.clear();
    auto hex = asio::get_associated_executor(h, ex);
    asio::dispatch(hex, asio::append(std::move(h), std::move(args)...));
  });
}

// One waiting operation: its handler, the work guard on its executor and an
// id that tells a late cancellation apart from the operation that follows.
template <class Handler>
struct PendingOp {
  Handler handler;
  asio::any_io_executor ex;
  asio::any_io_executor work;
  std::uint64_t id = 0;

  PendingOp(Handler h, asio::any_io_executor e, std::uint64_t i)
      : handler(std::move(h)),
        ex(std::move(e)),
        work(asio::prefer(ex, asio::execution::outstanding_work.tracked)),
        id(i) {}

  template <class... Args>
  void complete(Args... args) {
    postCompletion(ex, std::move(handler), std::move(args)...);
  }
};

// Connects the handler's cancellation slot (when it has one) to cancel(id).
// Owner is held weakly: the slot may fire after the owner is gone.
template <class Handler, class Owner, class Fn>
void armCancellation(Handler& h, const std::shared_ptr<Owner>& owner, std::uint64_t id, Fn cancel) {
  auto slot = asio::get_associated_cancellation_slot(h);
  if (!slot.is_connected()) return;
  slot.assign([w = std::weak_ptr<Owner>(owner), id, cancel](asio::cancellation_type t) {
    if (t == asio::cancellation_type::none) return;
    if (auto o = w.lock()) cancel(*o, id);
  });
}

}  // namespace qv::netstack

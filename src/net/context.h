// Deadlines and cancellation passed down from callers. A Context ends when
// it is cancelled, when its deadline passes or when its parent ends; its
// error then says why (Canceled or Timeout). Children never outlive parents.
#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"

namespace qv {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

class Context;
using Ctx = std::shared_ptr<Context>;

class Context : public std::enable_shared_from_this<Context> {
 public:
  using CallbackId = std::uint64_t;

  // A context that never ends on its own.
  static Ctx background();
  static Ctx withCancel(const Ctx& parent);
  // Ends at the earlier of the parent's deadline and now + d. The timer runs on ex.
  static Ctx withTimeout(const Ctx& parent, Clock::duration d, const asio::any_io_executor& ex);
  static Ctx withDeadline(const Ctx& parent, Clock::time_point at, const asio::any_io_executor& ex);

  ~Context();

  // Ends the context (and its children) with a Canceled error. Safe from any thread.
  void cancel() { finish(Error::canceled()); }
  // Empty while the context lives; why it ended otherwise.
  Error err() const;
  bool done() const { return done_.load(std::memory_order_acquire); }
  std::optional<Clock::time_point> deadline() const { return deadline_; }

  // Runs f once when the context ends (at once, on this thread, if it already
  // has). f runs on the thread that ends the context: post to an executor when
  // that matters. Remove the callback when the operation it guards completes.
  CallbackId onDone(std::function<void()> f);
  void removeCallback(CallbackId id);

 private:
  Context() = default;
  void finish(Error why);
  void attachTo(const Ctx& parent);

  mutable std::mutex mu_;
  std::atomic<bool> done_{false};
  Error err_;
  std::optional<Clock::time_point> deadline_;
  std::map<CallbackId, std::function<void()>> callbacks_;
  CallbackId nextId_ = 1;
  std::weak_ptr<Context> parent_;
  CallbackId parentCb_ = 0;
  std::unique_ptr<asio::steady_timer> timer_;
};

// Removes a context callback when it goes out of scope.
class DoneGuard {
 public:
  DoneGuard(Ctx ctx, std::function<void()> f) : ctx_(std::move(ctx)), id_(ctx_->onDone(std::move(f))) {}
  ~DoneGuard() { ctx_->removeCallback(id_); }
  DoneGuard(const DoneGuard&) = delete;
  DoneGuard& operator=(const DoneGuard&) = delete;

 private:
  Ctx ctx_;
  Context::CallbackId id_;
};

}  // namespace qv

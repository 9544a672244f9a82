/*
 * Implements contexts that end once, by a cancel, a deadline or the end of their parent, all
 * through finish. A child hears of its parent's end by a callback that attachTo registers there
 * and the destructor removes.
 */
#include "net/context.h"

namespace qv {

Ctx Context::background() { return Ctx(new Context()); }

// Needs a context already owned by a Ctx, since weak_from_this yields nothing inside the
// constructor. If the parent has ended, onDone runs the callback at once and the child is finished
// on return.
void Context::attachTo(const Ctx& parent) {
  parent_ = parent;
  deadline_ = parent->deadline_;
  std::weak_ptr<Context> self = weak_from_this();
  parentCb_ = parent->onDone([self, parent = std::weak_ptr<Context>(parent)] {
    auto s = self.lock();
    auto p = parent.lock();
    if (s && p) s->finish(p->err());
  });
}

Ctx Context::withCancel(const Ctx& parent) {
  Ctx c(new Context());
  c->attachTo(parent);
  return c;
}

Ctx Context::withTimeout(const Ctx& parent, Clock::duration d, const asio::any_io_executor& ex) {
  return withDeadline(parent, Clock::now() + d, ex);
}

Ctx Context::withDeadline(const Ctx& parent, Clock::time_point at, const asio::any_io_executor& ex) {
  Ctx c(new Context());
  c->attachTo(parent);
  if (c->deadline_ && *c->deadline_ <= at) return c;  // the parent ends first anyway
  c->deadline_ = at;
  if (at <= Clock::now()) {
    c->finish(Error::timeout());
    return c;
  }
  c->timer_ = std::make_unique<asio::steady_timer>(ex, at);
  std::weak_ptr<Context> w = c;
  c->timer_->async_wait([w](const boost::system::error_code& ec) {
    // An error here means the wait was cancelled, not that the deadline came.
    if (ec) return;
    if (auto s = w.lock()) s->finish(Error::timeout());
  });
  return c;
}

Context::~Context() {
  if (auto p = parent_.lock()) p->removeCallback(parentCb_);
  // The timer is cancelled by its destructor; its handler holds only a weak pointer.
}

Error Context::err() const {
  std::lock_guard lk(mu_);
  return err_;
}

void Context::finish(Error why) {
  std::map<CallbackId, std::function<void()>> cbs;
  {
    std::lock_guard lk(mu_);
    if (done_.load(std::memory_order_relaxed)) return;
    // An empty reason is stored as cancelled, so an ended context always has an error.
    err_ = why ? why : Error::canceled();
    done_.store(true, std::memory_order_release);
    cbs.swap(callbacks_);
  }
  // Runs outside the lock because a callback may call back into this context; dropping the last
  // reference to a child, for one, leads to removeCallback, which locks mu_.
  for (auto& [id, f] : cbs) f();
}

Context::CallbackId Context::onDone(std::function<void()> f) {
  {
    std::lock_guard lk(mu_);
    if (!done_.load(std::memory_order_relaxed)) {
      CallbackId id = nextId_++;
      callbacks_.emplace(id, std::move(f));
      return id;
    }
  }
  // Already ended: f runs now on the caller's thread, and 0 tells removeCallback that nothing is
  // registered.
  f();
  return 0;
}

void Context::removeCallback(CallbackId id) {
  if (id == 0) return;
  std::lock_guard lk(mu_);
  callbacks_.erase(id);
}

}  // namespace qv

/*
 * Checks that the end of a context reaches its descendants but not its parent, and that cancelling
 * wakes a sleeping coroutine. Timers fire only while the io_context runs.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "net/await.h"

namespace qv {

TEST(Context, ChildrenEndWithParentsAndDeadlinesNest) {
  asio::io_context io;
  auto root = Context::background();
  auto child = Context::withCancel(root);
  auto shortOne = Context::withTimeout(child, std::chrono::milliseconds(20), io.get_executor());
  auto longOne = Context::withTimeout(shortOne, std::chrono::hours(1), io.get_executor());
  EXPECT_EQ(longOne->deadline(), shortOne->deadline()) << "a child deadline never outlives its parent";
  // This returns after about 20 ms only because longOne took over its parent's deadline; a timer
  // of its own would keep the loop busy for an hour.
  io.run();  // the 20 ms timer fires
  EXPECT_TRUE(shortOne->err().is(ErrKind::Timeout));
  EXPECT_TRUE(longOne->err().is(ErrKind::Timeout));
  EXPECT_FALSE(child->done());
  root->cancel();
  EXPECT_TRUE(child->err().is(ErrKind::Canceled));
}

TEST(Context, SleepEndsEarlyWhenCancelled) {
  asio::io_context io;
  auto ctx = Context::background();
  Error got;
  // The coroutine uses the lambda's captures, so the lambda must live until run returns.
  auto sleeper = [&]() -> Task<void> { got = co_await sleepCtx(ctx, std::chrono::hours(1)); };
  asio::co_spawn(io, sleeper(), asio::detached);
  asio::steady_timer t(io, std::chrono::milliseconds(5));
  t.async_wait([&](auto) { ctx->cancel(); });
  io.run();
  EXPECT_TRUE(got.is(ErrKind::Canceled));
}

}  // namespace qv

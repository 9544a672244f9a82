#include <gtest/gtest.h>

#include "wireguard/replay.h"

namespace qv::wg {
namespace {

constexpr uint64_t kLimit = ~uint64_t(0) - (uint64_t(1) << 13);

TEST(ReplayWindow, InOrderAndDuplicates) {
  ReplayWindow w;
  for (uint64_t c = 0; c < 10000; ++c) ASSERT_TRUE(w.accept(c, kLimit)) << c;
  EXPECT_FALSE(w.accept(9999, kLimit));
  EXPECT_FALSE(w.accept(0, kLimit));
}

TEST(ReplayWindow, OutOfOrderWithinWindow) {
  ReplayWindow w;
  ASSERT_TRUE(w.accept(5000, kLimit));
  // Everything inside the window behind the newest is accepted once.
  for (uint64_t c = 5000 - ReplayWindow::kWindowSize + 1; c < 5000; c += 7) {
    ASSERT_TRUE(w.wouldAccept(c, kLimit)) << c;
    ASSERT_TRUE(w.accept(c, kLimit)) << c;
    ASSERT_FALSE(w.accept(c, kLimit)) << c;
  }
  EXPECT_TRUE(w.accept(5001, kLimit));
  EXPECT_TRUE(w.accept(4999, kLimit));
}

TEST(ReplayWindow, TooOldIsRefused) {
  ReplayWindow w;
  ASSERT_TRUE(w.accept(10000, kLimit));
  EXPECT_FALSE(w.accept(10000 - ReplayWindow::kWindowSize, kLimit));
  EXPECT_TRUE(w.accept(10000 - ReplayWindow::kWindowSize + 1, kLimit));
  EXPECT_FALSE(w.accept(0, kLimit));
}

TEST(ReplayWindow, BigJumpClearsOldBits) {
  ReplayWindow w;
  for (uint64_t c = 0; c < 200; ++c) ASSERT_TRUE(w.accept(c, kLimit));
  // A jump far ahead: counters that share ring slots with old ones are fresh.
  const uint64_t far = 1'000'000;
  ASSERT_TRUE(w.accept(far, kLimit));
  for (uint64_t c = far - 100; c < far; ++c) EXPECT_TRUE(w.accept(c, kLimit)) << c;
  EXPECT_FALSE(w.accept(150, kLimit));

  // The counters behind a jump that fall on the very ring slots the old
  // counters 0..199 used: a window that cleared only the newest block would
  // still see them as seen.
  ReplayWindow v;
  for (uint64_t c = 0; c < 200; ++c) ASSERT_TRUE(v.accept(c, kLimit));
  const uint64_t ring = 64 * ReplayWindow::kBlocks;
  const uint64_t base = ring * 1000;  // the same slot as counter 0
  ASSERT_TRUE(v.accept(base + 256, kLimit));  // four blocks on: the old slots lie inside the window
  for (uint64_t c = 0; c < 200; ++c) EXPECT_TRUE(v.accept(base + c, kLimit)) << "slot of old counter " << c;
  // A jump by exactly one ring of blocks.
  ASSERT_TRUE(w.accept(far + 64 * ReplayWindow::kBlocks, kLimit));
  EXPECT_FALSE(w.accept(far, kLimit));
}

TEST(ReplayWindow, LimitIsRefused) {
  ReplayWindow w;
  EXPECT_FALSE(w.accept(100, 100));
  EXPECT_TRUE(w.accept(99, 100));
  EXPECT_FALSE(w.accept(kLimit, kLimit));
  EXPECT_FALSE(w.accept(~uint64_t(0), kLimit));
  w.reset();
  EXPECT_TRUE(w.accept(99, 100));
}

}  // namespace
}  // namespace qv::wg

/*
 * Feeds the limiter made-up times, so its interval is tested without waiting.
 */
#include "base/log_limiter.h"

#include <gtest/gtest.h>

namespace qv {

TEST(LogLimiter, OneRecordPerIntervalSayingHowManyWereLeftOut) {
  LogLimiter lim(std::chrono::seconds(10));
  auto t0 = LogLimiter::Clock::time_point{} + std::chrono::hours(1);
  // The pass at 10 reports the three left out at 1, 5 and 9, the one at 30 reports 11.
  struct Step {
    int atSeconds;
    std::optional<std::size_t> want;
  } steps[] = {
      {0, 0}, {1, std::nullopt}, {5, std::nullopt}, {9, std::nullopt}, {10, 3}, {11, std::nullopt}, {30, 1}, {45, 0},
  };
  for (const auto& s : steps) EXPECT_EQ(lim.pass(t0 + std::chrono::seconds(s.atSeconds)), s.want) << s.atSeconds;
}

}  // namespace qv

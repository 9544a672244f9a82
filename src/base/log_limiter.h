// Lets one record of a kind through per interval and counts the rest, so that
// a flood of the same event (a guessing client's refused logins) cannot fill
// the disk; the next record that goes through says how many were left out.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

namespace qv {

class LogLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LogLimiter(Clock::duration interval) : interval_(interval) {}

  // Empty when this record is to be left out; otherwise the number of records
  // left out since the last one that went through.
  std::optional<std::size_t> pass(Clock::time_point now = Clock::now()) {
    std::lock_guard lk(mu_);
    if (last_ && now - *last_ < interval_) {
      ++suppressed_;
      return std::nullopt;
    }
    last_ = now;
    std::size_t n = suppressed_;
    suppressed_ = 0;
    return n;
  }

 private:
  std::mutex mu_;
  Clock::duration interval_;
  std::optional<Clock::time_point> last_;
  std::size_t suppressed_ = 0;
};

}  // namespace qv

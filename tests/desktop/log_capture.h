// Collects the default logger's records for a test, restoring the old sink after.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"

namespace qv::desktop {

// Records may arrive from other threads than the test's, so both methods take the lock, and
// lines() hands out a copy that later writes cannot change.
class LogCapture : public LogSink {
 public:
  void writeLine(std::string_view line) override {
    std::lock_guard lk(mu_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> lines() {
    std::lock_guard lk(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class ScopedLogCapture {
 public:
  // Members are initialised in declaration order, so the old sink is fetched before the body
  // installs the new one.
  ScopedLogCapture() : old_(defaultLogSink()), sink_(std::make_shared<LogCapture>()) { setDefaultLogSink(sink_); }
  ~ScopedLogCapture() { setDefaultLogSink(old_); }
  std::vector<std::string> lines() { return sink_->lines(); }

 private:
  std::shared_ptr<LogSink> old_;
  std::shared_ptr<LogCapture> sink_;
};

}  // namespace qv::desktop

// Data verification as the stand-in agent runs it on a replica: one job at
// a time that goes through the tables ("checking"), then waits for the last
// checksums to arrive through replication ("waiting"), then ends ("done")
// with the differences found, or "failed". It moves with the clock; a test
// stages how many tables, how fast, what differs and whether it fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct VerifyPlan {
  std::int64_t tables = 12;
  std::int64_t tableMs = 400;     // time to check one table
  std::int64_t waitMs = 1500;     // time for the last checksums to arrive
  boost::json::array differences;  // {"db","table","master_rows","replica_rows"} per differing piece
  std::string error;               // fails at the end of checking with this text
};

class VerifyJob {
 public:
  // Starts a job for the master peer; fails while one runs.
  Result<void> start(const std::string& peer, std::int64_t nowMs);
  // The job as it stands, or nothing before the first one.
  std::optional<boost::json::object> status(std::int64_t nowMs) const;

  Result<void> stage(const boost::json::object& body);
  void reset();
  boost::json::object staging() const;

 private:
  VerifyPlan plan_;     // for the next job
  VerifyPlan running_;  // of the current or last job
  std::string peer_;
  std::int64_t startMs_ = -1;
};

}  // namespace qv::sim

// Seeding this node as a replica of a paired master (GET/POST
// "/replication/seed"): a job that moves through its phases with time, with
// growing byte counts and log lines, and fails at a phase on demand
// (PUT /admin/seed). Times are passed in, so the job is the same for the
// same start and moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct SeedSettings {
  std::int64_t phaseMs = 2000;  // length of one phase; copying takes three
  std::string failAt;           // phase at which the next jobs fail, "" for none
  std::string error = "mariabackup exited with status 1: InnoDB: Unsupported redo log format";
  std::int64_t expectedBytes = 1610612736;
  std::string refuse;  // the next starts are refused with this, "" to start
};

Result<SeedSettings> seedSettingsFromJson(const boost::json::object& in);
boost::json::object seedSettingsToJson(const SeedSettings& s);

class SeedJob {
 public:
  // Starts a job from peer; refuses while one runs.
  Result<void> start(const std::string& peer, const SeedSettings& settings, std::int64_t nowMs);
  bool exists() const { return started_ != 0; }
  bool running(std::int64_t nowMs) const;
  // True once the job has reached "replicating".
  bool replicating(std::int64_t nowMs) const;
  const std::string& peer() const { return peer_; }
  // The job as "/replication/seed" answers it.
  boost::json::object report(std::int64_t nowMs) const;

 private:
  std::string peer_;
  SeedSettings settings_;
  std::int64_t started_ = 0;
};

}  // namespace qv::sim

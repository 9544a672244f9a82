// What this agent knows about role switches: the last role job, and the
// states that block or hold writes (replaced as master, held after a
// restart, frozen for an unfinished switch), a takeover it made, and its
// part in putting production back. Tests stage any member and arrange
// failures and warnings of the next jobs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

// How the next jobs run: the pause between steps, a failure at a step, a
// warning, and the figures a takeover reports.
struct JobScript {
  std::int64_t stepMs = 700;
  std::string failKind;  // "switchover", "failover", "rejoin" or "seed"-free kinds; "" none
  int failAt = -1;       // step index at which it fails
  std::string failError;
  std::string warnKind, warnText;
  std::int64_t maybeLost = 0;  // transactions a takeover may have lost
  std::int64_t onlyHere = 0;   // transactions only on this node when it is replaced
  bool savedComplete = true;   // whether saving them finds every binary log
};

class SwitchState {
 public:
  std::optional<boost::json::object> job, fence, promotion, hold, frozen, rollback;
  JobScript script;

  // The answer of GET "/replication/switch".
  boost::json::object toJson() const;
  // Members given replace those held ("job", "fence", ...; null clears one),
  // "fail", "warn", "step_ms", "maybe_lost", "only_here", "saved_complete"
  // arrange the next jobs. A bad body changes nothing.
  Result<void> stage(const boost::json::object& in);
  boost::json::object scriptJson() const;

  bool running() const;
  // Writes on this node are blocked: replaced, held or frozen.
  bool writesBlocked() const { return fence || hold || frozen; }

  // The failure arranged for this step of this kind of job, consumed.
  std::optional<std::string> takeFailure(const std::string& kind, int step);
  // The warning arranged for this kind of job, consumed.
  std::optional<std::string> takeWarning(const std::string& kind);
};

}  // namespace qv::sim

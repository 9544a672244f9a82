// How a stand-in agent's replication behaves over time, staged through the
// admin endpoint (PUT /admin/model) so that demos and tests see a fleet
// that moves. Everything follows from the clock, the seed and the moment
// the model was set, so a test can compute what an agent reports.
//
//   "steady"  pairs stay in sync
//   "waves"   the replica falls behind and catches up again, over and over
//   "broken"  the replica stopped applying changes at the moment the model
//             was set; it falls further behind until the model changes
//
// An outage makes the agent stop answering on its pairing/control port
// (connections are closed without an answer) for for_s seconds, after_s
// seconds after the model was set, and again every every_s seconds when
// that is not 0.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct Outage {
  std::int64_t afterS = 0;
  std::int64_t forS = 0;
  std::int64_t everyS = 0;  // 0: once
};

struct ModelSettings {
  std::string pairs = "steady";  // "steady", "waves" or "broken"
  std::uint64_t seed = 0;
  std::optional<Outage> outage;
  std::int64_t sinceMs = 0;  // when it was set
};

// {"pairs", "seed", "outage": {"after_s", "for_s", "every_s"}}; every member
// optional, unknown members refused.
Result<ModelSettings> modelFromJson(const boost::json::object& in, std::int64_t nowMs);
boost::json::object modelToJson(const ModelSettings& m);

// What the model says about one pair at a time: the members of its pair
// record ("state", "verdict", "verdict_msg", "behind", "lag_s",
// "io_running", "sql_running", "last_error", "open_problems").
boost::json::object pairMembersAt(const ModelSettings& m, const std::string& id, const std::string& replica,
                                  std::int64_t nowMs);
// The transactions the replica is behind at that time (for samples).
std::int64_t behindAt(const ModelSettings& m, const std::string& id, std::int64_t nowMs);
bool outageAt(const ModelSettings& m, std::int64_t nowMs);

class SimModel {
 public:
  void set(ModelSettings m);
  ModelSettings get() const;

 private:
  mutable std::mutex mu_;
  ModelSettings m_;
};

}  // namespace qv::sim

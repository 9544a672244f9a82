// The dashboard snapshot behind GET "/dashboard": this node's facts, its
// replication links, the replica guard, its peers and the samples of the
// last hour (newer than "since"). Values are made up but stable, so that
// pages and the console's proxy have a realistic answer to carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "models/replication_view.h"
#include "models/sim_model.h"
#include "protocol/peer_book.h"

namespace qv::sim {

struct DashboardInputs {
  NodeFacts self;
  std::string tunnelIP;
  std::string hostAddr;  // the loopback address standing for this host
  int wgPort = 0;
  std::string publicEndpoint;  // "" behind NAT
  std::int64_t startedMs = 0;
  std::vector<PeerRecord> peers;
  boost::json::object pairOverrides;  // the replication view's, applied to every link
  ModelSettings model;                // how the links move; the samples follow it
  std::int64_t nowMs = 0;
  std::optional<std::int64_t> since;  // only samples with a later "t"
};

// Seconds between two samples, and how far back the history reaches.
inline constexpr std::int64_t kSampleStepMs = 2000;
inline constexpr std::int64_t kHistoryMs = 3600 * 1000;

boost::json::object buildDashboard(const DashboardInputs& in);

// The "since" parameter of a raw query: absent → nullopt; a value that is
// not a non-negative integer → an error.
Result<std::optional<std::int64_t>> sinceParam(std::string_view rawQuery);

}  // namespace qv::sim

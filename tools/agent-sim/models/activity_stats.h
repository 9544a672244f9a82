// The per-minute statistics behind GET "/stats?range=": 30 days of minutes
// made up from the seed, so that a test can compute the same figures from
// the same formula (minuteFigures) and compare. A minute's figures depend
// only on its number and the seed; some minutes are missing, as when the
// agent was not running.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct MinuteFigures {
  bool counted = false;
  std::int64_t binlogBytes = 0, trx = 0, rows = 0, behind = 0;
};

// Minute m (Unix seconds / 60) of the series for the seed.
MinuteFigures minuteFigures(std::int64_t minute, std::uint64_t seed);

struct StatsInputs {
  std::string role;    // "replica" counts what arrived and was applied
  std::string master;  // on a replica: where the rows were counted
  std::int64_t nowMs = 0;
  std::uint64_t seed = 0;
};

// The answer for a range ("1h", "24h", "7d", "30d"); an unknown range fails.
Result<boost::json::object> statsReport(const StatsInputs& in, const std::string& range);

// What a test may fix: the seed and a frozen clock (now_s).
struct StatsStaging {
  std::optional<std::uint64_t> seed;
  std::optional<std::int64_t> nowS;
};
Result<StatsStaging> statsStagingFromJson(const boost::json::object& in);
boost::json::object statsStagingToJson(const StatsStaging& s);

}  // namespace qv::sim

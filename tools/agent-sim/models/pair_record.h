// The pair record as this stand-in reports a replication pair in
// "/overview", with plausible figures: the bytes written each hour of the
// last 24 follow a day's rhythm, differ from pair to pair and move on with
// the clock, but are the same for every request within an hour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

namespace qv::sim {

// The pages find a pair by this form of its id.
std::string pairId(std::string_view master, std::string_view replica);

struct PairTraffic {
  std::vector<std::int64_t> spark;  // 24 hourly byte counts, oldest first; the last is the current hour so far
  std::int64_t bytesDay = 0;        // their sum
  std::int64_t trxDay = 0;
  std::int64_t peakTs = 0;          // start of the busiest of those hours, Unix seconds
  std::int64_t peakBytes = 0;
  std::string topDb;
};

PairTraffic pairTraffic(std::string_view id, std::int64_t nowMs, std::uint64_t seed);

// A healthy pair with every member the pages read.
boost::json::object defaultPair(const std::string& master, const std::string& replica, const std::string& reporter,
                                std::int64_t nowMs, std::uint64_t seed);

}  // namespace qv::sim

/*
 * Derives repeatable traffic figures for a replication pair from its id, the clock and a seed,
 * with no stored state. The hourly byte counts come first; the daily sum, transaction count and
 * peak are computed from them, and the default pair record combines these with fixed healthy
 * values.
 */
#include "models/pair_record.h"

#include <algorithm>
#include <cmath>

#include <boost/json.hpp>

#include "models/sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

constexpr std::int64_t kHour = 3600;
constexpr const char* kDatabases[] = {"shop", "wordpress", "crm", "billing", "inventory", "forum"};

// Busier in the afternoon (UTC), quiet at night: 0.2 at 02:00, 1.0 at 14:00.
double dayRhythm(std::int64_t hourOfDay) {
  // The cosine peaks at 14:00; at 08:00 and 20:00 the angle is a quarter turn, which gives 0.6.
  double angle = (static_cast<double>(hourOfDay) - 14.0) / 24.0 * 2.0 * M_PI;
  return 0.6 + 0.4 * std::cos(angle);
}

}  // namespace

// Direction matters: "a>b" and "b>a" are different pairs with different traffic.
std::string pairId(std::string_view master, std::string_view replica) {
  std::string id(master);
  id += '>';
  id += replica;
  return id;
}

PairTraffic pairTraffic(std::string_view id, std::int64_t nowMs, std::uint64_t seed) {
  PairTraffic t;
  std::int64_t nowSec = nowMs / 1000;
  std::int64_t hourNow = nowSec / kHour;
  // Between 2 and 24 MiB an hour at the busiest time, depending on the pair.
  double busiest = (2.0 + 22.0 * stableUnit(id, -1, seed)) * 1048576.0;
  std::size_t peak = 0;
  for (std::int64_t i = 0; i < 24; ++i) {
    // Counted in hours since the epoch, so a finished hour keeps its draw while the window moves
    // on. The per-pair draws use the keys -1 and -2, which no hour after 1970 can equal.
    std::int64_t hour = hourNow - 23 + i;
    double bytes = busiest * dayRhythm(hour % 24) * (0.7 + 0.6 * stableUnit(id, hour, seed));
    // The current hour has only just begun.
    if (i == 23) bytes *= static_cast<double>(nowSec - hourNow * kHour) / kHour;
    auto v = static_cast<std::int64_t>(bytes);
    t.spark.push_back(v);
    // The value must be pushed before this comparison, as peak starts at index 0. On a tie the
    // earlier hour stays the peak.
    if (v > t.spark[peak]) peak = static_cast<std::size_t>(i);
  }
  for (auto v : t.spark) t.bytesDay += v;
  // A transaction writes between 1 and 4 KiB of binary log here.
  t.trxDay = t.bytesDay / (1024 + static_cast<std::int64_t>(3072 * stableUnit(id, -2, seed)));
  t.peakTs = (hourNow - 23 + static_cast<std::int64_t>(peak)) * kHour;
  t.peakBytes = t.spark[peak];
  t.topDb = kDatabases[stableHash(id, seed) % std::size(kDatabases)];
  return t;
}

json::object defaultPair(const std::string& master, const std::string& replica, const std::string& reporter,
                         std::int64_t nowMs, std::uint64_t seed) {
  std::string id = pairId(master, replica);
  PairTraffic t = pairTraffic(id, nowMs, seed);
  json::object p;
  p["id"] = id;
  p["master"] = master;
  p["replica"] = replica;
  p["reported_by"] = reporter;
  p["state"] = "ok";
  p["verdict"] = "Replica is in sync";
  json::object msg;
  msg["tpl"] = "Replica is in sync";
  p["verdict_msg"] = std::move(msg);
  p["behind"] = 0;
  p["lag_s"] = 0;
  p["rtt_ms"] = 0.4;
  p["io_running"] = true;
  p["sql_running"] = true;
  p["errant_count"] = 0;
  p["peer_online"] = true;
  p["bytes_day"] = t.bytesDay;
  p["trx_day"] = t.trxDay;
  json::array spark;
  for (auto v : t.spark) spark.push_back(v);
  p["spark"] = std::move(spark);
  p["peak_ts"] = t.peakTs;
  p["peak_bytes"] = t.peakBytes;
  p["top_db"] = t.topDb;
  p["open_problems"] = 0;
  // Milliseconds, whereas "peak_ts" above is in seconds.
  p["updated"] = nowMs;
  return p;
}

}  // namespace qv::sim

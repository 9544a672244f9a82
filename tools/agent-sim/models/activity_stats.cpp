/*
 * Invents write-activity figures and sums them into a report. minuteFigures computes a minute from
 * its number and the seed alone, so nothing is stored and reports for different ranges agree on
 * the minutes they share. statsReport goes through the chosen range once, filling totals, chart
 * buckets and hours, then shares the rows out over fixed tables. The staging functions carry an
 * optional seed and clock to and from JSON, and the clock limits keep minute numbers within what
 * minuteFigures can handle.
 */
#include "models/activity_stats.h"

#include <algorithm>
#include <boost/json.hpp>
#include <map>

namespace qv::sim {

namespace json = boost::json;

namespace {

constexpr std::int64_t kKeptMinutes = 30 * 1440;
constexpr std::int64_t kLatestS = 4102444800;  // 2100-01-01: minutes stay within 32 bits
// A staged clock keeps its whole 30-day history after 1970, where the series
// (hour of day, weekday) is defined.
constexpr std::int64_t kEarliestS = kKeptMinutes * 60;

// A 32-bit integer mix (lowbias32): easy to repeat in any language.
std::uint32_t mix32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// Relative write load per UTC hour: quiet nights, busy afternoons.
constexpr int kHourWeight[24] = {2, 1, 1, 1, 1, 2, 4, 7, 10, 12, 13, 12, 11, 12, 13, 14, 15, 14, 12, 10, 8, 6, 4, 3};

struct Share {
  const char* db;
  const char* table;
  int perMille;  // of all rows changed
};
// Databases and tables, busiest first; "audit" stays under one percent.
constexpr Share kTables[] = {
    {"shop", "orders", 280}, {"shop", "order_items", 168}, {"crm", "contacts", 162}, {"shop", "sessions", 112},
    {"wiki", "pages", 117},  {"crm", "notes", 108},        {"wiki", "revisions", 50}, {"audit", "log", 3},
};

struct Range {
  const char* name;
  std::int64_t seconds, bucket;
};
constexpr Range kRanges[] = {{"1h", 3600, 60}, {"24h", 86400, 600}, {"7d", 7 * 86400, 3600}, {"30d", 30 * 86400, 21600}};

// The added step makes negative values round down too: floorTo(125, 60) is 120 and floorTo(-1, 60)
// is -60.
std::int64_t floorTo(std::int64_t v, std::int64_t step) { return v - ((v % step) + step) % step; }

}  // namespace

MinuteFigures minuteFigures(std::int64_t minute, std::uint64_t seed) {
  // The seed is cut to 32 bits, so seeds with the same low 32 bits give the same figures. The
  // figures below take h at different shifts, which varies them without mixing again.
  std::uint32_t h = mix32(static_cast<std::uint32_t>(minute) ^ static_cast<std::uint32_t>(seed * 0x9e3779b9u));
  MinuteFigures f;
  // About one minute in 61 goes uncounted. Callers must test counted first, as the other figures
  // are not filled in then.
  f.counted = h % 61 != 0;
  if (!f.counted) return f;
  std::int64_t hour = (minute / 60) % 24;
  std::int64_t weekday = (minute / 1440 + 3) % 7;  // 0 is Monday; day 0 of Unix time was a Thursday
  std::int64_t weekdayFactor = weekday >= 5 ? 1 : 2;
  // At 16:00 on a weekday this is 15 * 3000 * 2 = 90000 plus up to 19999. From 90000 bytes follow
  // 100 to 102 transactions, and 100 of those change 300 to 306 rows. A negative minute could make
  // hour a negative index.
  f.binlogBytes = kHourWeight[hour] * 3000 * weekdayFactor + (h >> 8) % 20000;
  f.trx = f.binlogBytes / 900 + (h >> 4) % 3;
  f.rows = f.trx * 3 + (h >> 12) % 7;
  f.behind = (h >> 20) % 40;
  return f;
}

Result<json::object> statsReport(const StatsInputs& in, const std::string& range) {
  const Range* rg = nullptr;
  for (const auto& r : kRanges)
    if (range == r.name) rg = &r;
  if (!rg) return fail("unknown range \"" + range + "\": use 1h, 24h, 7d or 30d");
  const bool replica = in.role == "replica";
  const std::int64_t nowMin = in.nowMs / 60000;  // the minute under way is not counted yet
  const std::int64_t firstKept = nowMin - kKeptMinutes;
  const std::int64_t since = nowMin * 60 - rg->seconds;

  std::int64_t minutes = 0, bytes = 0, trx = 0, rows = 0, maxBehind = 0;
  std::int64_t peakTs = -1, peakBytes = 0;
  std::map<std::int64_t, json::object> buckets;
  std::map<std::int64_t, std::int64_t> hourly;
  for (std::int64_t m = std::max(since / 60, firstKept); m < nowMin; ++m) {
    MinuteFigures f = minuteFigures(m, in.seed);
    // An uncounted minute adds no bucket, so the 1h series, with one bucket a minute, can have
    // gaps.
    if (!f.counted) continue;
    ++minutes;
    bytes += f.binlogBytes;
    trx += f.trx;
    rows += f.rows;
    std::int64_t behind = replica ? f.behind : 0;
    maxBehind = std::max(maxBehind, behind);
    // Strictly greater, so the earliest minute wins a tie.
    if (f.binlogBytes > peakBytes) {
      peakBytes = f.binlogBytes;
      peakTs = m * 60;
    }
    // The first bucket can start before since: at 10:05 the 24h range begins inside the 10:00
    // bucket, which then holds only part of its minutes.
    std::int64_t ts = floorTo(m * 60, rg->bucket);
    auto [it, fresh] = buckets.try_emplace(ts);
    json::object& b = it->second;
    if (fresh) {
      // The zeros must be in place first, because as_int64 below throws on a member that is still
      // null.
      b["ts"] = ts;
      b["binlog_bytes"] = 0;
      b["trx_binlog"] = 0;
      b["trx_applied"] = 0;
      b["rows_changed"] = 0;
      b["max_behind"] = 0;
    }
    b["binlog_bytes"] = b["binlog_bytes"].as_int64() + f.binlogBytes;
    b["trx_binlog"] = b["trx_binlog"].as_int64() + f.trx;
    if (replica) b["trx_applied"] = b["trx_applied"].as_int64() + f.trx;
    b["rows_changed"] = b["rows_changed"].as_int64() + f.rows;
    b["max_behind"] = std::max(b["max_behind"].as_int64(), behind);
    hourly[floorTo(m * 60, 3600)] += f.binlogBytes;
  }

  json::object out;
  out["range"] = rg->name;
  out["since"] = since;
  out["bucket_s"] = rg->bucket;
  // Does not depend on the range asked for: this finds the first counted minute of the whole 30
  // days kept.
  std::int64_t tracked = firstKept;
  while (tracked < nowMin && !minuteFigures(tracked, in.seed).counted) ++tracked;
  out["tracked_from"] = tracked * 60;
  json::object totals;
  totals["minutes"] = minutes;
  totals["binlog_bytes"] = bytes;
  totals["trx_binlog"] = trx;
  totals["trx_applied"] = replica ? trx : 0;
  totals["rows_changed"] = rows;
  // What crossed the tunnel: the binary log one way, acknowledgements the other.
  totals["tunnel_rx"] = replica ? bytes + bytes / 20 : bytes / 50;
  // With 1000000 bytes of log a replica receives 1050000 and sends 20000; other roles have it the
  // other way round.
  totals["tunnel_tx"] = replica ? bytes / 50 : bytes + bytes / 20;
  totals["max_behind"] = replica ? maxBehind : -1;
  totals["max_lag_s"] = replica ? maxBehind / 25 : 0;
  out["totals"] = std::move(totals);
  if (peakTs >= 0) {
    json::object peak;
    peak["ts"] = peakTs;
    peak["binlog_bytes"] = peakBytes;
    out["peak"] = std::move(peak);
  }
  json::array series;
  for (auto& [ts, b] : buckets) series.push_back(std::move(b));
  out["series"] = std::move(series);
  json::array hours;
  if (rg->seconds >= 86400)
    for (const auto& [ts, v] : hourly) {
      json::object h;
      h["ts"] = ts;
      h["binlog_bytes"] = v;
      hours.push_back(std::move(h));
    }
  out["hourly"] = std::move(hours);

  // Rows by database and table, in fixed shares of the rows changed.
  std::map<std::string, std::int64_t> perDb;
  json::array tables;
  for (const auto& t : kTables) {
    // The division rounds down, so a small total can leave the smallest share empty: 300 rows give
    // audit 300 * 3 / 1000 = 0, and both lists then skip it.
    std::int64_t n = rows * t.perMille / 1000;
    perDb[t.db] += n;
    if (n == 0) continue;
    json::object o;
    o["db"] = t.db;
    o["table"] = t.table;
    o["rows"] = n;
    tables.push_back(std::move(o));
  }
  std::vector<std::pair<std::string, std::int64_t>> dbs(perDb.begin(), perDb.end());
  // perDb is ordered by name, and the stable sort keeps that order between equal totals.
  std::stable_sort(dbs.begin(), dbs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  json::array databases;
  for (const auto& [db, n] : dbs) {
    if (n == 0) continue;
    json::object o;
    o["db"] = db;
    o["rows"] = n;
    databases.push_back(std::move(o));
  }
  out["databases"] = std::move(databases);
  out["tables"] = std::move(tables);
  out["per_table_available"] = true;
  if (replica && !in.master.empty()) out["tables_from"] = in.master;
  return out;
}

Result<StatsStaging> statsStagingFromJson(const json::object& in) {
  StatsStaging s;
  for (const auto& kv : in) {
    std::string_view k = kv.key();
    const json::value& v = kv.value();
    // A bad value and an unknown member end in the same error, and the members read before it are
    // dropped.
    if (k == "seed" && (v.is_int64() || v.is_uint64()) && v.to_number<std::int64_t>() >= 0)
      s.seed = static_cast<std::uint64_t>(v.to_number<std::int64_t>());
    else if (k == "now_s" && v.is_int64() && v.get_int64() >= kEarliestS && v.get_int64() <= kLatestS)
      s.nowS = v.get_int64();
    else
      return fail("bad request: " + std::string(k) +
                  " must be a non-negative integer, now_s a time from 1970-01-31 to 2100 (members: seed, now_s)");
  }
  return s;
}

json::object statsStagingToJson(const StatsStaging& s) {
  json::object o;
  if (s.seed) o["seed"] = *s.seed;
  if (s.nowS) o["now_s"] = *s.nowS;
  return o;
}

}  // namespace qv::sim

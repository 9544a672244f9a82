/*
 * Computes how far a simulated replica lags and whether its agent is down, as functions of the
 * settings, the pair's id and the time. modelFromJson validates a staged model and stamps it with
 * the moment it was set, from which the broken state and outages are counted. behindAt yields the
 * backlog, and pairMembersAt builds the whole pair record around that number. SimModel holds the
 * current settings behind a mutex and hands out copies, so the calculations run without the lock.
 */
#include "models/sim_model.h"

#include <algorithm>

#include <boost/json.hpp>

#include "models/sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

constexpr std::int64_t kMaxSeconds = 7 * 24 * 3600;

// An absent member counts as 0, which the outage fields read as no delay, no outage or no
// repetition.
Result<std::int64_t> seconds(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v) return std::int64_t{0};
  if (!v->is_int64() || v->get_int64() < 0 || v->get_int64() > kMaxSeconds)
    return fail("outage." + std::string(key) + " must be a whole number of seconds (0 to 604800)");
  return v->get_int64();
}

// The wave of a pair: its period (4 to 6 minutes), the peak it reaches (1,500
// to 4,000 transactions) and where in the period it starts.
struct Wave {
  std::int64_t periodS;
  std::int64_t peak;
  std::int64_t phaseS;
};

// Each figure is drawn with its own number (1, 2, 3), so the three vary independently, while the
// same id and seed give the same wave on each call. A draw of 0.5 for the period gives 240 + 60 =
// 300 seconds.
Wave waveOf(const ModelSettings& m, const std::string& id) {
  Wave w;
  w.periodS = 240 + static_cast<std::int64_t>(120 * stableUnit(id, 1, m.seed));
  w.peak = 1500 + static_cast<std::int64_t>(2500 * stableUnit(id, 2, m.seed));
  w.phaseS = static_cast<std::int64_t>(static_cast<double>(w.periodS) * stableUnit(id, 3, m.seed));
  return w;
}

// Carries a text as a template with {name} placeholders and their values. "other" is the plural
// template; it and "args" are left out when empty.
json::object message(std::string_view tpl, std::string_view other, json::object args) {
  json::object m;
  m["tpl"] = tpl;
  if (!other.empty()) m["other"] = other;
  if (!args.empty()) m["args"] = std::move(args);
  return m;
}

constexpr std::string_view kBrokenError =
    "Could not execute Write_rows_v1 event on table shop.orders; Duplicate entry '10442' for key 'PRIMARY', "
    "Error_code: 1062; handler error HA_ERR_FOUND_DUPP_KEY; the event's master log mariadb-bin.000042, "
    "end_log_pos 81234";

}  // namespace

Result<ModelSettings> modelFromJson(const json::object& in, std::int64_t nowMs) {
  ModelSettings m;
  // The start moment comes from the caller's clock. modelToJson writes it as "since_ms", a member
  // this function refuses as unknown.
  m.sinceMs = nowMs;
  for (const auto& kv : in) {
    std::string_view k = kv.key();
    const json::value& v = kv.value();
    if (k == "pairs") {
      if (!v.is_string() || (v.get_string() != "steady" && v.get_string() != "waves" && v.get_string() != "broken"))
        return fail("pairs must be \"steady\", \"waves\" or \"broken\"");
      m.pairs = std::string(v.get_string());
    } else if (k == "seed") {
      if (!v.is_int64() || v.get_int64() < 0) return fail("seed must be a non-negative integer");
      m.seed = static_cast<std::uint64_t>(v.get_int64());
    } else if (k == "outage") {
      if (!v.is_object()) return fail("outage must be an object");
      // Names are checked before the values are read, because seconds() would silently turn a
      // misspelled member into 0.
      for (const auto& okv : v.get_object())
        if (okv.key() != "after_s" && okv.key() != "for_s" && okv.key() != "every_s")
          return fail("unknown member \"outage." + std::string(okv.key()) + "\"");
      Outage o;
      auto after = seconds(v.get_object(), "after_s");
      auto len = seconds(v.get_object(), "for_s");
      auto every = seconds(v.get_object(), "every_s");
      if (!after) return fail(after.error());
      if (!len) return fail(len.error());
      if (!every) return fail(every.error());
      o.afterS = *after;
      o.forS = *len;
      o.everyS = *every;
      // Equal or shorter repetition would leave no gap between outages: with for_s 30, every_s 30
      // is refused and 31 gives one second of answers.
      if (o.everyS != 0 && o.everyS <= o.forS) return fail("outage.every_s must be longer than outage.for_s");
      m.outage = o;
    } else {
      return fail("unknown member \"" + std::string(k) + "\"");
    }
  }
  return m;
}

json::object modelToJson(const ModelSettings& m) {
  json::object o;
  o["pairs"] = m.pairs;
  o["seed"] = m.seed;
  if (m.outage) {
    json::object out;
    out["after_s"] = m.outage->afterS;
    out["for_s"] = m.outage->forS;
    out["every_s"] = m.outage->everyS;
    o["outage"] = std::move(out);
  }
  o["since_ms"] = m.sinceMs;
  return o;
}

std::int64_t behindAt(const ModelSettings& m, const std::string& id, std::int64_t nowMs) {
  if (m.pairs == "broken") {
    // Writes keep coming on the master, three a second, none applied.
    std::int64_t stoppedS = std::max<std::int64_t>(0, nowMs - m.sinceMs) / 1000;
    // Ten seconds after the model was set this gives 40 + 3 * 10 = 70.
    return 40 + 3 * stoppedS;
  }
  if (m.pairs != "waves") return 0;
  Wave w = waveOf(m, id);
  // Position within the period, from 0 up to but not including 1. The phase shift keeps pairs with
  // different ids from moving in step.
  double u = static_cast<double>((nowMs / 1000 + w.phaseS) % w.periodS) / static_cast<double>(w.periodS);
  // In sync for the first quarter, falling behind until 70 %, then catching up.
  if (u < 0.25) return 0;
  // Both slopes meet at level 1 where u is 0.7, and the falling one reaches 0 as the period ends,
  // so the backlog has no jumps. With peak 3000 and u 0.5 the level is 0.25 / 0.45, giving 1666.
  double level = u < 0.7 ? (u - 0.25) / 0.45 : (1.0 - u) / 0.3;
  return static_cast<std::int64_t>(static_cast<double>(w.peak) * level);
}

json::object pairMembersAt(const ModelSettings& m, const std::string& id, const std::string& replica,
                           std::int64_t nowMs) {
  json::object p;
  std::int64_t behind = behindAt(m, id, nowMs);
  if (m.pairs == "broken") {
    std::int64_t stoppedS = std::max<std::int64_t>(0, nowMs - m.sinceMs) / 1000;
    json::object args;
    args["replica"] = replica;
    args["code"] = 1062;
    p["state"] = "crit";
    p["verdict"] = "Replication stopped on " + replica + ": error 1062";
    p["verdict_msg"] = message("Replication stopped on {replica}: error {code}", "", std::move(args));
    p["behind"] = behind;
    p["lag_s"] = 60 + stoppedS;
    p["io_running"] = true;
    p["sql_running"] = false;
    p["last_error"] = kBrokenError;
    p["open_problems"] = 1;
    return p;
  }
  if (behind == 0) {
    p["state"] = "ok";
    p["verdict"] = "Replica is in sync";
    p["verdict_msg"] = message("Replica is in sync", "", {});
  } else {
    json::object args;
    args["n"] = behind;
    // The threshold of 200 is used again for "open_problems" below; the two have to change
    // together, or a warning would show without an open problem.
    p["state"] = behind >= 200 ? "warn" : "ok";
    p["verdict"] = "Replica is " + std::to_string(behind) + (behind == 1 ? " transaction" : " transactions") + " behind";
    p["verdict_msg"] = message("Replica is {n} transaction behind", "Replica is {n} transactions behind", std::move(args));
  }
  p["behind"] = behind;
  // The replica applies about 25 transactions a second more than arrive.
  p["lag_s"] = behind / 25;
  p["io_running"] = true;
  p["sql_running"] = true;
  p["open_problems"] = behind >= 200 ? 1 : 0;
  return p;
}

bool outageAt(const ModelSettings& m, std::int64_t nowMs) {
  if (!m.outage || m.outage->forS == 0) return false;
  std::int64_t t = (nowMs - m.sinceMs) / 1000 - m.outage->afterS;
  // Has to come before the remainder: a negative t keeps its sign under % and would pass the last
  // test, starting the outage too early.
  if (t < 0) return false;
  // With after_s 10, for_s 5 and every_s 60, second 72 gives t = 62, then 2, which is inside the
  // second outage.
  if (m.outage->everyS > 0) t %= m.outage->everyS;
  return t < m.outage->forS;
}

void SimModel::set(ModelSettings m) {
  std::lock_guard lk(mu_);
  m_ = std::move(m);
}

ModelSettings SimModel::get() const {
  std::lock_guard lk(mu_);
  return m_;
}

}  // namespace qv::sim

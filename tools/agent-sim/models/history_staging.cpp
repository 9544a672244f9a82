// Staging of the stand-in agent's history through the admin endpoint
// (PUT /admin/history): a past laid out on schedule, figures, problems and
// the failures of the next copy or second MariaDB.
#include <algorithm>

#include <boost/json.hpp>

#include "models/history_model.h"
#include "models/history_units.h"
#include "models/sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

Result<void> HistoryModel::stage(const json::object& in, std::int64_t nowMs) {
  for (const auto& [k, v] : in) {
    static const char* known[] = {"kept_days", "budget", "every", "copy_s", "restore_step_s", "fail_copy",
                                  "fail_restore", "problem", "broken", "free_bytes", "measured_days",
                                  "since_replica", "clear"};
    if (std::none_of(std::begin(known), std::end(known), [&](const char* n) { return k == n; }))
      return fail("unknown member \"" + std::string(k) + "\"");
  }
  auto num = [&](const char* key) -> Result<std::optional<std::int64_t>> {
    if (!in.contains(key)) return std::optional<std::int64_t>();
    auto v = intOf(in.at(key));
    if (!v || *v < 0) return fail(std::string(key) + " must be a number not below 0");
    return std::optional<std::int64_t>(*v);
  };
  auto keptDays = num("kept_days");
  auto budget = num("budget");
  auto every = num("every");
  auto copyS = num("copy_s");
  auto stepS = num("restore_step_s");
  auto freeB = num("free_bytes");
  for (auto* r : {&keptDays, &budget, &every, &copyS, &stepS, &freeB})
    if (!*r) return fail(r->error().text());
  // Bounds that keep the figures inside 64 bits and the laying out short.
  if (*keptDays && **keptDays > 3650) return fail("kept_days is at most 3650");
  if (*copyS && **copyS > 86400) return fail("copy_s is at most 86400");
  if (*stepS && **stepS > 3600) return fail("restore_step_s is at most 3600");
  if (*freeB && **freeB > (1ll << 50)) return fail("free_bytes is at most 1 PiB");
  if (*budget && **budget > (1ll << 50)) return fail("budget is at most 1 PiB");
  if (*every && **every != 1 && **every != 3 && **every != 7) return fail("every must be 1, 3 or 7");
  if (in.contains("clear") && in.at("clear").is_bool() && in.at("clear").get_bool()) {
    *this = HistoryModel(node_, seed_);
  }
  if (*copyS) copyMs_ = std::max<std::int64_t>(1, **copyS) * 1000;
  if (*stepS) restoreStepMs_ = std::max<std::int64_t>(1, **stepS) * 1000;
  if (*freeB) freeBytes_ = **freeB;
  if (in.contains("measured_days")) {
    const json::value& md = in.at("measured_days");
    double days = md.is_double() ? md.get_double() : md.is_int64() ? static_cast<double>(md.get_int64()) : -1;
    if (!(days >= 0 && days <= 3650)) return fail("measured_days must be a number from 0 to 3650");
    measuredDays_ = days;
  }
  if (in.contains("since_replica")) sinceReplica_ = in.at("since_replica").is_bool() && in.at("since_replica").get_bool();
  if (in.contains("fail_copy")) failCopy_ = in.at("fail_copy").is_string() ? std::string(in.at("fail_copy").get_string()) : "";
  if (in.contains("fail_restore")) {
    const auto& f = in.at("fail_restore");
    if (!f.is_object()) return fail("fail_restore must be {\"phase\", \"error\"}");
    auto phase = jsonStringOf(f.get_object(), "phase"), err = jsonStringOf(f.get_object(), "error");
    if (std::none_of(std::begin(kRestorePhases), std::end(kRestorePhases), [&](const char* p) { return phase == p; }))
      return fail("fail_restore.phase must be unpacking, preparing, starting or replaying");
    failRestorePhase_ = phase;
    failRestoreError_ = err.empty() ? "the second MariaDB did not start" : err;
  }
  if (in.contains("problem")) {
    if (in.at("problem").is_null()) problem_.reset();
    else if (in.at("problem").is_object()) problem_ = in.at("problem").get_object();
    else return fail("problem must be {\"code\", \"text\"} or null");
  }
  if (in.contains("broken")) broken_ = in.at("broken").is_string() ? std::string(in.at("broken").get_string()) : "";
  if (*every) every_ = **every;
  if (*keptDays) {
    // A history kept for that many days: copies on schedule from then on,
    // the binary log since the first, and an automatic marker on the way.
    copies_.clear();
    run_.reset();
    enabled_ = true;
    budget_ = INT64_MAX / 4;  // nothing is trimmed while the past is laid out
    // An hour more, so that the next copy on schedule is not due at once.
    std::int64_t start = nowMs - **keptDays * kDayMs - 3600 * 1000;
    chainStartMs_ = start;
    for (std::int64_t t = start; t + copyMs_ <= nowMs; t += every_ * kDayMs) {
      startCopy(t);
      finishCopy(nowMs);
      copies_.front().finishedMs = t + 23 * 60000 + static_cast<std::int64_t>(stableUnit(node_, t, seed_) * 600000);
    }
    HistoryMarker m;
    m.id = newMarkerId();
    m.atMs = start + (nowMs - start) / 2;
    m.name = "before the update to 1.4.0";
    m.automatic = true;
    m.origin = node_;
    markers_.push_back(m);
    if (!*budget) {
      enabled_ = false;  // the suggestion, as for a history not kept yet
      std::int64_t suggested = sizing(every_, 0, nowMs)["budget"].to_number<std::int64_t>();
      enabled_ = true;
      budget_ = std::max(suggested, copyBytes() + logBytes(nowMs) + 8 * kGiB);
    }
  }
  if (*budget) budget_ = **budget;
  return {};
}

json::object HistoryModel::staging() const {
  json::object o;
  o["enabled"] = enabled_;
  o["budget"] = budget_;
  o["every"] = every_;
  o["copy_s"] = copyMs_ / 1000;
  o["restore_step_s"] = restoreStepMs_ / 1000;
  o["fail_copy"] = failCopy_;
  json::object fr;
  fr["phase"] = failRestorePhase_;
  fr["error"] = failRestoreError_;
  o["fail_restore"] = std::move(fr);
  o["markers"] = markers_.size();
  return o;
}

}  // namespace qv::sim

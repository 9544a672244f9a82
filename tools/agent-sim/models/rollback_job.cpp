/*
 * Works out the state of a rollback from a fixed schedule and a given time, so nothing is stored
 * or advanced between calls. phaseStart turns a phase name into a moment, rollbackEndMs gives the
 * ending, and rollbackPhase compares the time with both. rollbackJob and rollbackPart render the
 * same schedule for the two ends, which agree as long as they hold equal schedules and use the
 * same time. scheduleToJson and scheduleFromJson carry the schedule across, and the latter's
 * checks keep the arithmetic in range.
 */
#include "models/rollback_job.h"

#include <algorithm>
#include <vector>

#include <boost/json.hpp>

#include "models/sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

// Steps from the start: announced [0, 2), copying [2, 3), returning [3, 4)
// unless the replica stays the master, done after.
std::int64_t phaseStart(const RollbackSchedule& s, std::string_view phase) {
  if (phase == "announced") return s.startMs;
  if (phase == "copying") return s.startMs + 2 * s.stepMs;
  if (phase == "returning") return s.startMs + 3 * s.stepMs;
  return s.startMs + 4 * s.stepMs;
}

// A missing member or one of another type reads as empty here and as 0 in num; scheduleFromJson
// then refuses those values for the members it requires.
std::string str(const json::object& o, std::string_view k) {
  auto it = o.find(k);
  return it != o.end() && it->value().is_string() ? std::string(it->value().get_string()) : std::string();
}

std::int64_t num(const json::object& o, std::string_view k) {
  auto it = o.find(k);
  return it != o.end() && it->value().is_int64() ? it->value().get_int64() : 0;
}

}  // namespace

// With stepMs 2000 a normal run ends 8000 ms after the start, one with stay after 6000, and one
// staged to fail in "copying" after 2 * 2000 + 1000 = 5000.
std::int64_t rollbackEndMs(const RollbackSchedule& s) {
  // A failure comes halfway through the phase it was staged for.
  if (!s.failPhase.empty()) return phaseStart(s, s.failPhase) + s.stepMs / 2;
  return s.startMs + (s.stay ? 3 : 4) * s.stepMs;
}

std::string rollbackPhase(const RollbackSchedule& s, std::int64_t nowMs) {
  // The end is tested first because a staged failure cuts the phases short. The other tests run
  // from latest to earliest, so the first match is the current phase.
  if (nowMs >= rollbackEndMs(s)) return s.failPhase.empty() ? "done" : "failed";
  if (nowMs >= phaseStart(s, "returning") && !s.stay) return "returning";
  if (nowMs >= phaseStart(s, "copying")) return "copying";
  return "announced";
}

bool rollbackRunning(const RollbackSchedule& s, std::int64_t nowMs) { return nowMs < rollbackEndMs(s); }

json::object rollbackJob(const RollbackSchedule& s, std::int64_t nowMs) {
  struct Line {
    std::int64_t at;
    std::string text;
  };
  const std::string& m = s.master;
  const std::string& r = s.replica;
  std::vector<Line> lines = {
      {s.startMs, "putting production back to " + s.what + "; asked " + m + " to block writes"},
      {s.startMs + s.stepMs, m + " blocks writes; its present state is kept as a full copy under the pinned marker \"before going back\""},
      {s.startMs + 2 * s.stepMs, r + " took the earlier data from the second MariaDB, restarted MariaDB and is the master for now"},
      {s.startMs + 2 * s.stepMs, m + " saves what is left behind as SQL and copies the data from " + r},
  };
  if (s.stay) {
    lines.push_back({s.startMs + 3 * s.stepMs, m + " has the earlier data and replicates from " + r + ", which stays the master as asked"});
  } else {
    lines.push_back({s.startMs + 3 * s.stepMs, m + " has the earlier data; switching the roles back"});
    lines.push_back({s.startMs + 4 * s.stepMs, m + " is the master again; " + r + " replicates from it"});
  }
  std::int64_t end = rollbackEndMs(s);
  // A successful run's last line falls exactly on the end and has to show. A failed run stops one
  // millisecond earlier: with stepMs 1 the half step rounds to 0, and the failed phase's own lines
  // would otherwise share the end moment.
  std::int64_t upTo = std::min(nowMs, s.failPhase.empty() ? end : end - 1);
  json::array log;
  for (const auto& l : lines)
    if (l.at <= upTo) log.push_back(json::string(utcText(l.at / 1000).substr(11, 8) + " " + l.text));
  std::string phase = rollbackPhase(s, nowMs);
  json::object j;
  j["kind"] = "rollback";
  // The job shows only three states; the finer phases are visible in rollbackPart.
  j["phase"] = phase == "done" ? "done" : phase == "failed" ? "failed" : "running";
  j["peer"] = m;
  j["log"] = std::move(log);
  j["error"] = phase == "failed" ? s.error : "";
  j["warning"] = "";
  // Taken from the schedule and not from nowMs, so later calls repeat the same finishing time.
  if (phase == "done" || phase == "failed") j["finished_at"] = utcText(end / 1000);
  return j;
}

json::object rollbackPart(const RollbackSchedule& s, std::int64_t nowMs) {
  std::string phase = rollbackPhase(s, nowMs);
  json::object r;
  r["phase"] = phase;
  r["peer"] = s.replica;
  r["since"] = utcText(s.startMs / 1000);
  r["stay"] = s.stay;
  if (phase == "done" || phase == "failed") r["finished_at"] = utcText(rollbackEndMs(s) / 1000);
  if (phase == "failed") r["error"] = s.error;
  return r;
}

json::object scheduleToJson(const RollbackSchedule& s) {
  json::object o;
  o["master"] = s.master;
  o["replica"] = s.replica;
  o["start_ms"] = s.startMs;
  o["step_ms"] = s.stepMs;
  o["stay"] = s.stay;
  o["fail_phase"] = s.failPhase;
  o["error"] = s.error;
  o["what"] = s.what;
  return o;
}

Result<RollbackSchedule> scheduleFromJson(const json::object& o) {
  RollbackSchedule s;
  s.master = str(o, "master");
  s.replica = str(o, "replica");
  s.startMs = num(o, "start_ms");
  s.stepMs = num(o, "step_ms");
  s.stay = o.contains("stay") && o.at("stay").is_bool() && o.at("stay").get_bool();
  s.failPhase = str(o, "fail_phase");
  s.error = str(o, "error");
  s.what = str(o, "what");
  // The upper bounds keep startMs plus four steps far below the 64-bit limit.
  if (s.master.empty() || s.replica.empty() || s.startMs <= 0 || s.startMs > (1ll << 50) || s.stepMs <= 0 ||
      s.stepMs > 3600000)
    return fail("bad rollback schedule");
  // phaseStart treats an unknown name as the moment after the last step, so a misspelled phase has
  // to be refused here.
  if (!s.failPhase.empty() && s.failPhase != "announced" && s.failPhase != "copying" && s.failPhase != "returning")
    return fail("bad rollback phase \"" + s.failPhase + "\"");
  return s;
}

}  // namespace qv::sim

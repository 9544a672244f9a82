/*
 * Simulates a seeding job whose progress is computed from the time since its start, with no timer
 * or thread behind it. SeedJob::start records the peer, a copy of the settings and the start time,
 * and report derives phase, byte counts and log from them. running and replicating ask report for
 * the phase, so they cannot disagree with what it shows. The settings functions turn the staged
 * JSON into a SeedSettings and back.
 */
#include "models/seed_job.h"

#include <algorithm>
#include <array>

#include <boost/json.hpp>

namespace qv::sim {

namespace json = boost::json;

namespace {

struct Phase {
  const char* name;
  int units;  // length in phase units
};
// The order matters: phaseIndex returns positions in this table and logLine switches on them. The
// units add up to 7, so with phaseMs 2000 a full run takes 14 seconds.
constexpr std::array<Phase, 5> kPhases{{{"preparing", 1}, {"streaming", 3}, {"applying", 1}, {"swapping", 1}, {"configuring", 1}}};

// "replicating" is the end state and has no length, so it gets the index one past the table; -1
// means unknown.
int phaseIndex(const std::string& name) {
  for (std::size_t i = 0; i < kPhases.size(); i++)
    if (name == kPhases[i].name) return static_cast<int>(i);
  if (name == "replicating") return static_cast<int>(kPhases.size());
  return -1;
}

std::string logLine(int phase, const std::string& peer) {
  switch (phase) {
    case 0: return "preparing: asking " + peer + " for a consistent snapshot";
    case 1: return "receiving snapshot from " + peer + " over the tunnel";
    case 2: return "applying redo log to the copy";
    case 3: return "swapping data directory; the previous one is kept as /var/lib/mysql.before-seed";
    case 4: return "configuring replication from " + peer + " at GTID 0-1-48213";
    default: return "replicating from " + peer;
  }
}

}  // namespace

Result<SeedSettings> seedSettingsFromJson(const json::object& in) {
  SeedSettings s;
  for (const auto& kv : in) {
    std::string k(kv.key());
    const json::value& v = kv.value();
    if (k == "phase_ms" || k == "expected_bytes") {
      if (!v.is_int64() || v.get_int64() < 0) return fail(k + " must be a non-negative integer");
      (k == "phase_ms" ? s.phaseMs : s.expectedBytes) = v.get_int64();
    } else if (k == "fail_at" || k == "error" || k == "refuse") {
      if (!v.is_string()) return fail(k + " must be a string");
      (k == "fail_at" ? s.failAt : k == "error" ? s.error : s.refuse) = std::string(v.get_string());
    } else {
      return fail(k + " is not known (phase_ms, fail_at, error, expected_bytes, refuse)");
    }
  }
  // "replicating" is excluded by name because phaseIndex accepts it. An unknown name must not get
  // further, since report takes -1 to mean that no failure is staged.
  if (!s.failAt.empty() && (phaseIndex(s.failAt) < 0 || s.failAt == "replicating"))
    return fail("fail_at must be one of preparing, streaming, applying, swapping, configuring");
  return s;
}

json::object seedSettingsToJson(const SeedSettings& s) {
  json::object o;
  o["phase_ms"] = s.phaseMs;
  o["fail_at"] = s.failAt;
  o["error"] = s.error;
  o["expected_bytes"] = s.expectedBytes;
  o["refuse"] = s.refuse;
  return o;
}

// A refusal leaves the previous job as it was, while a finished or failed job is simply replaced.
// nowMs must not be 0, because exists() reads a zero start time as no job.
Result<void> SeedJob::start(const std::string& peer, const SeedSettings& settings, std::int64_t nowMs) {
  if (running(nowMs)) return fail("a seed job is already running (from " + peer_ + ")");
  if (!settings.refuse.empty()) return fail(settings.refuse);
  peer_ = peer;
  settings_ = settings;
  started_ = nowMs;
  return {};
}

json::object SeedJob::report(std::int64_t nowMs) const {
  std::int64_t elapsed = std::max<std::int64_t>(0, nowMs - started_);
  // At least 1 ms per unit, so a phase_ms of 0 still gives each phase a nonzero length to divide
  // by.
  std::int64_t unit = std::max<std::int64_t>(1, settings_.phaseMs);
  int failAt = settings_.failAt.empty() ? -1 : phaseIndex(settings_.failAt);
  // Where the job stands: the phase, and how far into it.
  int phase = static_cast<int>(kPhases.size());
  std::int64_t into = 0, length = 1, begin = 0;
  // With phaseMs 2000 and 5000 ms elapsed, preparing covers [0, 2000) and streaming [2000, 8000),
  // giving phase 1, into 3000 and length 6000. If no phase matches, the index stays one past the
  // table, which means replicating.
  for (std::size_t i = 0; i < kPhases.size(); i++) {
    std::int64_t len = kPhases[i].units * unit;
    if (elapsed < begin + len) {
      phase = static_cast<int>(i);
      into = elapsed - begin;
      length = len;
      break;
    }
    begin += len;
  }
  // A staged failure strikes halfway through its phase.
  bool failed = failAt >= 0 && (phase > failAt || (phase == failAt && into * 2 >= length));
  // Going back to the failed phase keeps the log from showing later phases, however late the
  // report is read.
  if (failed) phase = failAt;

  json::object o;
  o["peer"] = peer_;
  o["expected_bytes"] = settings_.expectedBytes;
  std::int64_t got = 0;
  // Bytes arrive only while streaming. The product is taken as a double because expectedBytes
  // times milliseconds could overflow 64 bits; halfway through, 1610612736 expected bytes give
  // 805306368.
  if (phase > 1) got = settings_.expectedBytes;
  else if (phase == 1) got = static_cast<std::int64_t>(static_cast<double>(settings_.expectedBytes) * into / length);
  o["received_bytes"] = got;
  o["wire_bytes"] = got * 2 / 5;  // compressed on the wire
  json::array log;
  for (int i = 0; i <= std::min<int>(phase, static_cast<int>(kPhases.size())); i++) log.push_back(json::string(logLine(i, peer_)));
  if (failed) {
    log.push_back(json::string("failed: " + settings_.error));
    o["phase"] = "failed";
    o["error"] = settings_.error;
  } else {
    o["phase"] = phase < static_cast<int>(kPhases.size()) ? kPhases[phase].name : "replicating";
    o["error"] = "";
  }
  o["log"] = std::move(log);
  o["started_at"] = started_ / 1000;
  return o;
}

bool SeedJob::running(std::int64_t nowMs) const {
  if (!exists()) return false;
  std::string phase(report(nowMs).at("phase").get_string());
  return phase != "replicating" && phase != "failed";
}

bool SeedJob::replicating(std::int64_t nowMs) const {
  return exists() && report(nowMs).at("phase").get_string() == "replicating";
}

}  // namespace qv::sim

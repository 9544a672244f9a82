/*
 * Simulates an agent updating itself, without threads or timers: each public call that takes a
 * time first lets settle() finish an installation whose time has passed. A check records whether a
 * newer version is found, and install() needs such a find before it sets the pending version and
 * its start time. From then on the state follows from comparing the given time with that start
 * plus the restart and proving periods. Callers therefore have to pass times that do not run
 * backwards, since a settled installation is not reopened.
 */
#include "models/agent_update.h"

#include <boost/json.hpp>

#include "models/sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

// "1.4.0-sim" -> "1.5.0": the next minor version.
std::string nextMinor(const std::string& v) {
  // A leading "v" has to go, because sscanf would find no number in front of it. Text after the
  // second number is ignored, and a version without two numbers, such as "3", gives "2.0.0".
  std::string s = v.starts_with("v") ? v.substr(1) : v;
  int major = 0, minor = 0;
  if (std::sscanf(s.c_str(), "%d.%d", &major, &minor) != 2) return "2.0.0";
  return std::to_string(major) + "." + std::to_string(minor + 1) + ".0";
}

}  // namespace

// Starts from the defaults, so an absent key gets its default and not the value currently
// configured. The first bad or unknown key fails the whole request.
Result<UpdateSettings> updateSettingsFromJson(const json::object& in) {
  UpdateSettings s;
  for (const auto& kv : in) {
    std::string k(kv.key());
    const json::value& v = kv.value();
    if (k == "enabled" || k == "available") {
      if (!v.is_bool()) return fail(k + " must be a boolean");
      (k == "enabled" ? s.enabled : s.available) = v.get_bool();
    } else if (k == "latest" || k == "error" || k == "replica_first" || k == "blocked" || k == "notes" ||
               k == "outcome" || k == "detail") {
      if (!v.is_string()) return fail(k + " must be a string");
      std::string t(v.get_string());
      if (k == "latest") s.latest = t;
      else if (k == "error") s.error = t;
      else if (k == "replica_first") s.replicaFirst = t;
      else if (k == "blocked") s.blocked = t;
      else if (k == "notes") s.notes = t;
      else if (k == "outcome") s.outcome = t;
      else s.detail = t;
    } else if (k == "restart_ms" || k == "prove_ms") {
      if (!v.is_int64() || v.get_int64() < 0) return fail(k + " must be a non-negative integer");
      (k == "restart_ms" ? s.restartMs : s.proveMs) = v.get_int64();
    } else if (k == "changes") {
      if (!v.is_object()) return fail("changes must be an object of language code to lines");
      for (const auto& l : v.get_object()) {
        if (!l.value().is_array()) return fail("changes." + std::string(l.key()) + " must be a list of strings");
        for (const auto& line : l.value().get_array())
          if (!line.is_string()) return fail("changes." + std::string(l.key()) + " must be a list of strings");
      }
      s.changes = v.get_object();
    } else {
      return fail(k + " is not known");
    }
  }
  // Checked after the loop, where an absent outcome still holds its default "ok" and passes.
  if (s.outcome != "ok" && s.outcome != "put_back") return fail("outcome must be \"ok\" or \"put_back\"");
  return s;
}

json::object updateSettingsToJson(const UpdateSettings& s) {
  json::object o;
  o["enabled"] = s.enabled;
  o["available"] = s.available;
  o["latest"] = s.latest;
  o["error"] = s.error;
  o["changes"] = s.changes;
  o["replica_first"] = s.replicaFirst;
  o["blocked"] = s.blocked;
  o["notes"] = s.notes;
  o["outcome"] = s.outcome;
  o["detail"] = s.detail;
  o["restart_ms"] = s.restartMs;
  o["prove_ms"] = s.proveMs;
  return o;
}

std::string AgentUpdate::latest() const { return settings_.latest.empty() ? nextMinor(installed_) : settings_.latest; }

void AgentUpdate::settle(std::int64_t nowMs) {
  // With the default times an installation begun at 0 restarts until 3000, runs the new version
  // until 15000 and is settled by the first call at or after that. The times and the outcome are
  // read here and not at the start, so configure() can still change how a running installation
  // ends.
  if (pending_.empty() || nowMs < installStart_ + settings_.restartMs + settings_.proveMs) return;
  bool ok = settings_.outcome == "ok";
  // Built before installed_ is overwritten below, otherwise "from" would name the new version.
  last_ = json::object{{"ok", ok}, {"from", installed_}, {"to", pending_},
                       {"detail", ok ? "" : settings_.detail}};
  if (ok) {
    installed_ = pending_;
    found_ = false;  // the newest version runs now
  }
  // After a put-back found_ stays set, so the same version can be installed again without another
  // check.
  pending_.clear();
}

std::string AgentUpdate::running(std::int64_t nowMs) {
  settle(nowMs);
  if (!pending_.empty() && nowMs >= installStart_ + settings_.restartMs) return pending_;
  return installed_;
}

bool AgentUpdate::restarting(std::int64_t nowMs) {
  settle(nowMs);
  return !pending_.empty() && nowMs < installStart_ + settings_.restartMs;
}

json::object AgentUpdate::record(std::int64_t nowMs) {
  settle(nowMs);
  json::object o;
  o["enabled"] = settings_.enabled;
  o["pending"] = pending_;
  o["error"] = checkError_;
  // While an installation runs nothing is offered, although "latest" and "changes" still describe
  // the version found.
  o["available"] = found_ && pending_.empty();
  o["latest"] = found_ ? latest() : installed_;
  o["checked_at"] = checkedAt_ ? utcText(checkedAt_ / 1000) : "";
  // The new version's release notes, as "/changes" gives them.
  o["changes"] = found_ ? json::object{{"version", latest()}, {"current", settings_.changes}} : json::object();
  o["replica_first"] = found_ ? settings_.replicaFirst : "";
  o["blocked"] = found_ ? settings_.blocked : "";
  o["notes"] = settings_.notes;
  if (!last_.empty()) o["last"] = last_;
  o["running"] = running(nowMs);
  return o;
}

json::object AgentUpdate::check(std::int64_t nowMs) {
  settle(nowMs);
  // With updates off or an installation under way the look is skipped, and the answer repeats the
  // earlier result and time.
  if (settings_.enabled && pending_.empty()) {
    checkedAt_ = nowMs;
    checkError_ = settings_.error;
    // A failed look also withdraws an earlier find, so install() refuses until a later look
    // succeeds.
    found_ = settings_.error.empty() && settings_.available && latest() != installed_;
  }
  return record(nowMs);
}

Result<std::string> AgentUpdate::install(std::int64_t nowMs) {
  settle(nowMs);
  if (!settings_.enabled) return fail("updates are turned off on this server");
  if (!pending_.empty()) return fail("version " + pending_ + " is being installed");
  if (!found_) return fail("no newer version to install; look for one first");
  if (!settings_.blocked.empty()) return fail(settings_.blocked);
  // The version is fixed now; changing the configured latest later does not alter what is being
  // installed.
  pending_ = latest();
  installStart_ = nowMs;
  return pending_;
}

}  // namespace qv::sim

/*
 * Holds the staged faults and converts faults and counters to and from JSON. faultFromJson
 * validates a description, Faults::add queues it, and take hands out the first match while using
 * up its count. mu_ guards the list, and callers get copies, so they can wait on a fault without
 * holding the lock.
 */
#include "agent/faults.h"

#include <boost/json.hpp>

namespace qv::sim {

namespace json = boost::json;

// A known key with the wrong type falls through to the last branch and is refused like an unknown
// one, so {"drop": 1} fails.
Result<Fault> faultFromJson(const json::value& v) {
  if (!v.is_object()) return fail("fault must be a JSON object");
  Fault f;
  for (const auto& kv : v.get_object()) {
    std::string_view k = kv.key();
    const auto& val = kv.value();
    // Admits -1 to 3600000; each caller narrows this further. A delay_ms of -1 passes here but
    // fails its own check.
    auto needInt = [&](int& out) -> bool {
      if (!val.is_int64() || val.get_int64() < -1 || val.get_int64() > 3600000) return false;
      out = static_cast<int>(val.get_int64());
      return true;
    };
    bool ok = true;
    if (k == "scope" && val.is_string()) {
      f.scope = std::string(val.get_string());
      ok = f.scope == "api" || f.scope == "pair" || f.scope == "relay" || f.scope == "any";
    } else if (k == "path" && val.is_string()) {
      f.path = std::string(val.get_string());
    } else if (k == "body" && val.is_string()) {
      f.body = std::string(val.get_string());
    } else if (k == "content_type" && val.is_string()) {
      f.contentType = std::string(val.get_string());
      // A line break would end the header line this value is written into.
      ok = f.contentType.find_first_of("\r\n") == std::string::npos;
    } else if (k == "drop" && val.is_bool()) {
      f.drop = val.get_bool();
    } else if (k == "stall" && val.is_bool()) {
      f.stall = val.get_bool();
    } else if (k == "delay_ms") {
      ok = needInt(f.delayMs) && f.delayMs >= 0;
    } else if (k == "status") {
      ok = needInt(f.status) && (f.status == 0 || (f.status >= 200 && f.status <= 599));
    } else if (k == "times") {
      // Zero is refused because take counts down only positive values, so 0 would never run out,
      // just like -1.
      ok = needInt(f.times) && f.times != 0;
    } else {
      ok = false;
    }
    if (!ok) return fail("bad fault member \"" + std::string(k) + "\"");
  }
  return f;
}

json::object faultToJson(const Fault& f) {
  json::object o;
  o["scope"] = f.scope;
  o["path"] = f.path;
  o["delay_ms"] = f.delayMs;
  o["status"] = f.status;
  o["body"] = f.body;
  if (!f.contentType.empty()) o["content_type"] = f.contentType;
  o["drop"] = f.drop;
  o["stall"] = f.stall;
  o["times"] = f.times;
  return o;
}

void Faults::add(Fault f) {
  std::lock_guard lk(mu_);
  faults_.push_back(std::move(f));
}

void Faults::clear() {
  std::lock_guard lk(mu_);
  faults_.clear();
}

// The oldest matching fault wins. Paths match by prefix: an empty one fits everything, and
// "/peers" also fits "/peers/x".
std::optional<Fault> Faults::take(std::string_view scope, std::string_view path) {
  std::lock_guard lk(mu_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->scope != "any" && it->scope != scope) continue;
    if (!path.starts_with(it->path)) continue;
    // Copied first because erase invalidates the iterator. With times 2, the first hit leaves 1
    // and the second removes the entry.
    Fault hit = *it;
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return hit;
  }
  return std::nullopt;
}

std::vector<Fault> Faults::list() const {
  std::lock_guard lk(mu_);
  return faults_;
}

// Each counter is loaded separately, so the values need not belong to one moment.
json::object Counters::toJson() const {
  json::object o;
  o["control_connections"] = controlConnections.load();
  o["tunnel_connections"] = tunnelConnections.load();
  o["requests"] = requests.load();
  o["pairings"] = pairings.load();
  o["pairings_refused"] = pairingsRefused.load();
  o["relays"] = relays.load();
  o["relays_refused"] = relaysRefused.load();
  o["faults_applied"] = faultsApplied.load();
  return o;
}

}  // namespace qv::sim

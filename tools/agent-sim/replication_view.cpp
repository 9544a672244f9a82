/*
 * Builds the replication report from the agent's own facts, the peer records passed in and what
 * tests have set. build works on copies of the overrides and settings, taken under the mutex, and
 * assembles nodes, edges and pairs in one pass over the peers. Nothing is measured: apart from
 * names, roles and the time, a pair's figures are constants until an override replaces them.
 */
#include "replication_view.h"

#include <algorithm>

#include <boost/json.hpp>

namespace qv::sim {

namespace json = boost::json;

namespace {

json::object node(const std::string& name, const std::string& role, const std::string& version,
                  const std::string& mariadb, bool online, const std::string& seenBy) {
  json::object n;
  n["name"] = name;
  n["role"] = role;
  // Empty facts are left out rather than sent as "", which is how peers appear, since their
  // versions are not known here.
  if (!version.empty()) n["version"] = version;
  if (!mariadb.empty()) n["mariadb"] = mariadb;
  n["timezone"] = "UTC";
  n["utc_offset_s"] = 0;
  n["online"] = online;
  n["seen_by"] = seenBy;
  return n;
}

// A replication peer's role is inferred from this agent's: a "master" sees its peers as "replica",
// and any other text gives "unknown".
std::string otherEnd(const std::string& role) {
  if (role == "master") return "replica";
  if (role == "replica") return "master";
  return "unknown";
}

json::object pair(const std::string& master, const std::string& replica, const std::string& reporter,
                  std::int64_t nowMs, const json::object& overrides) {
  json::object p;
  p["id"] = master + "~" + replica;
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
  p["bytes_day"] = 52428800;
  p["trx_day"] = 12345;
  json::array spark;
  // A fixed sawtooth that is the same on every call: 0, 37, 74, 11, 48 and so on, 24 values below
  // 100.
  for (int i = 0; i < 24; ++i) spark.push_back((i * 37) % 100);
  p["spark"] = std::move(spark);
  p["open_problems"] = 0;
  p["updated"] = nowMs;
  // Applied last, so an override wins over any default, even "id", and may add members: {"lag_s":
  // 5} gives every pair a lag of 5.
  for (const auto& kv : overrides) p[kv.key()] = kv.value();
  return p;
}

}  // namespace

void ReplicationView::setPairOverrides(json::object o) {
  std::lock_guard lk(mu_);
  overrides_ = std::move(o);
}

json::object ReplicationView::pairOverrides() const {
  std::lock_guard lk(mu_);
  return overrides_;
}

void ReplicationView::setViewSettings(ViewSettings s) {
  std::lock_guard lk(mu_);
  settings_ = std::move(s);
}

ReplicationView::ViewSettings ReplicationView::viewSettings() const {
  std::lock_guard lk(mu_);
  return settings_;
}

json::object ReplicationView::build(const std::vector<PeerRecord>& peers, std::int64_t nowMs) const {
  // Both getters lock mu_ themselves, so build must not hold it when calling them.
  json::object overrides = pairOverrides();
  ViewSettings settings = viewSettings();
  auto online = [&settings](const std::string& name) {
    // Offline is decided by exact name; a listed name that matches no node has no effect.
    return std::find(settings.offline.begin(), settings.offline.end(), name) == settings.offline.end();
  };
  json::array nodes, pairs, edges;
  nodes.push_back(node(self_.name, self_.role, self_.version, self_.mariadb, online(self_.name), self_.name));
  for (const auto& p : peers) {
    // Consoles get neither a node nor an edge.
    if (p.role == "console") continue;
    bool replication = p.role == "replication";
    nodes.push_back(
        node(p.name, replication ? otherEnd(self_.role) : "unknown", "", "", online(p.name), self_.name));
    json::object e;
    e["a"] = self_.name;
    e["b"] = p.name;
    e["kind"] = replication ? "replication" : "observe";
    edges.push_back(std::move(e));
    // When this agent is neither master nor replica, a replication peer still gets its node and
    // edge but no pair.
    if (replication && self_.role == "master") pairs.push_back(pair(self_.name, p.name, self_.name, nowMs, overrides));
    if (replication && self_.role == "replica") pairs.push_back(pair(p.name, self_.name, self_.name, nowMs, overrides));
  }
  json::object v;
  v["self"] = self_.name;
  v["nodes"] = std::move(nodes);
  v["pairs"] = std::move(pairs);
  v["edges"] = std::move(edges);
  json::array errors;
  for (const auto& e : settings.errors) errors.push_back(json::string(e));
  v["errors"] = std::move(errors);
  v["at"] = nowMs;
  return v;
}

}  // namespace qv::sim

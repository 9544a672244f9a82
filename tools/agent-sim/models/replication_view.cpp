/*
 * Assembles the overview answer from this node's facts, the paired agents, the movement model and
 * whatever the tests have staged. Each build works on copies of that state, first deriving nodes,
 * pairs and edges from the peers and then applying the staging over them. The mutex guards the
 * facts, overrides and staging; the model is read outside it.
 */
#include "models/replication_view.h"

#include <algorithm>

#include <boost/json.hpp>

#include "models/pair_record.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

json::object node(const std::string& name, const std::string& role, const std::string& version,
                  const std::string& mariadb, bool online, const std::string& seenBy) {
  json::object n;
  n["name"] = name;
  n["role"] = role;
  // Empty texts leave the member out altogether, as for peers, whose versions are not known here.
  if (!version.empty()) n["version"] = version;
  if (!mariadb.empty()) n["mariadb"] = mariadb;
  n["timezone"] = "UTC";
  n["utc_offset_s"] = 0;
  n["online"] = online;
  n["seen_by"] = seenBy;
  return n;
}

std::string otherEnd(const std::string& role) {
  if (role == "master") return "replica";
  if (role == "replica") return "master";
  return "unknown";
}

// A shallow merge: a nested object is replaced whole, and a null is stored as a value rather than
// removing the member.
void overlay(json::object& into, const json::object& from) {
  for (const auto& kv : from) into[kv.key()] = kv.value();
}

json::object edge(const std::string& a, const std::string& b, const std::string& kind) {
  json::object e;
  e["a"] = a;
  e["b"] = b;
  e["kind"] = kind;
  return e;
}

// A staged node over the node of that name, or over a fresh record.
void stageNode(json::array& nodes, const json::object& staged, const std::string& self) {
  // Relies on each staged node having a "name" text, since there is no fallback for a missing one.
  std::string name(staged.at("name").get_string());
  for (auto& n : nodes)
    if (n.get_object().at("name").get_string() == name) {
      overlay(n.get_object(), staged);
      return;
    }
  json::object n = node(name, "standalone", "", "", true, self);
  overlay(n, staged);
  nodes.push_back(std::move(n));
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

void ReplicationView::setSelfRole(std::string role) {
  std::lock_guard lk(mu_);
  self_.role = std::move(role);
}

void ReplicationView::setStaging(ViewStaging s) {
  std::lock_guard lk(mu_);
  staging_ = std::move(s);
}

ViewStaging ReplicationView::staging() const {
  std::lock_guard lk(mu_);
  return staging_;
}

json::object ReplicationView::build(const std::vector<PeerRecord>& peers, std::int64_t nowMs) const {
  // These getters lock mu_ themselves, and std::mutex is not recursive, so they must be called
  // before the block that locks it below. Each copy is taken under its own lock, so a setter
  // running in between can show up in one and not in another.
  json::object overrides = pairOverrides();
  ViewStaging staged = staging();
  ModelSettings model = model_.get();
  NodeFacts self;
  {
    std::lock_guard lk(mu_);
    self = self_;
  }
  // Defaults, then what the model says now, then the tests' members.
  auto pair = [&](const std::string& master, const std::string& replica) {
    json::object p = defaultPair(master, replica, self.name, nowMs, model.seed);
    // The replica name goes in beside the id, and later overlays win: a "lag_s" among the
    // overrides hides the model's.
    overlay(p, pairMembersAt(model, pairId(master, replica), replica, nowMs));
    overlay(p, overrides);
    return p;
  };

  json::array nodes, pairs, edges;
  nodes.push_back(node(self.name, self.role, self.version, self.mariadb, true, self.name));
  for (const auto& p : peers) {
    if (p.role == "console") continue;
    bool replication = p.role == "replication";
    // As master "db1" with a replication peer "db2", this gives a replica node, a replication edge
    // and the pair "db1>db2". If this node is neither master nor replica, the peer's role is
    // "unknown" and no pair is added, though the edge still is.
    nodes.push_back(node(p.name, replication ? otherEnd(self.role) : "unknown", "", "", true, self.name));
    edges.push_back(edge(self.name, p.name, replication ? "replication" : "observe"));
    if (replication && self.role == "master") pairs.push_back(pair(self.name, p.name));
    if (replication && self.role == "replica") pairs.push_back(pair(p.name, self.name));
  }

  for (const auto& n : staged.nodes) stageNode(nodes, n.get_object(), self.name);
  for (auto& n : nodes) {
    auto& o = n.get_object();
    std::string name(o.at("name").get_string());
    // Runs after the staged nodes are merged, so the offline list beats a staged "online" of true.
    if (std::find(staged.offline.begin(), staged.offline.end(), name) != staged.offline.end()) o["online"] = false;
  }
  // Staged pairs replace the derived ones, and a present but empty list leaves none. Staged nodes
  // and edges add to the derived ones instead.
  if (staged.pairs) {
    pairs.clear();
    for (const auto& s : *staged.pairs) {
      const auto& so = s.get_object();
      json::object p = pair(std::string(so.at("master").get_string()), std::string(so.at("replica").get_string()));
      // Applied last, so a staged pair's own members beat even the overrides meant for all pairs.
      overlay(p, so);
      pairs.push_back(std::move(p));
    }
  }
  for (const auto& e : staged.edges) {
    const auto& eo = e.get_object();
    const json::value* kind = eo.if_contains("kind");
    edges.push_back(edge(std::string(eo.at("a").get_string()), std::string(eo.at("b").get_string()),
                         kind && kind->is_string() ? std::string(kind->get_string()) : "observe"));
  }

  json::object v;
  v["self"] = self.name;
  v["nodes"] = std::move(nodes);
  v["pairs"] = std::move(pairs);
  v["edges"] = std::move(edges);
  json::array errors;
  for (const auto& e : staged.errors) errors.push_back(json::string(e));
  v["errors"] = std::move(errors);
  v["at"] = nowMs;
  return v;
}

}  // namespace qv::sim

// The simulated replication state behind "/overview": this agent's node,
// its paired agents as nodes, one healthy pair per replication peer (this
// agent's role decides which end is the master) and an edge per pairing.
// The pairs move as the model says (/admin/model); tests change their
// members (/admin/replication) or stage whole pairs, nodes and edges of
// their own (/admin/view).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "models/sim_model.h"
#include "models/view_staging.h"
#include "protocol/peer_book.h"

namespace qv::sim {

struct NodeFacts {
  std::string name;
  std::string role;  // "master", "replica" or another text
  std::string version;
  std::string mariadb;
};

class ReplicationView {
 public:
  explicit ReplicationView(NodeFacts self) : self_(std::move(self)) {}

  // Members that replace the defaults of every pair ("state", "lag_s", ...).
  void setPairOverrides(boost::json::object o);
  boost::json::object pairOverrides() const;

  // This node's role changes with seeding and role switches.
  void setSelfRole(std::string role);

  void setStaging(ViewStaging s);
  ViewStaging staging() const;

  // How the pairs move over time (and when the agent stops answering).
  SimModel& model() { return model_; }
  const SimModel& model() const { return model_; }

  // The View: "self", "nodes", "pairs", "edges", "errors", "at".
  boost::json::object build(const std::vector<PeerRecord>& peers, std::int64_t nowMs) const;

 private:
  NodeFacts self_;
  SimModel model_;
  mutable std::mutex mu_;
  boost::json::object overrides_;
  ViewStaging staging_;
};

}  // namespace qv::sim

// The simulated replication state behind "/overview": this agent's node,
// its paired agents as nodes, one healthy pair per replication peer (this
// agent's role decides which end is the master) and an edge per pairing.
// Tests can change the pairs' members through the admin endpoint.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "peer_book.h"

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

  // What the whole view reports besides the pairs: its "errors" and the
  // nodes (this agent or its peers) it reports as offline.
  struct ViewSettings {
    std::vector<std::string> errors;
    std::vector<std::string> offline;
  };
  void setViewSettings(ViewSettings s);
  ViewSettings viewSettings() const;

  // The View: "self", "nodes", "pairs", "edges", "errors", "at".
  boost::json::object build(const std::vector<PeerRecord>& peers, std::int64_t nowMs) const;

 private:
  NodeFacts self_;
  mutable std::mutex mu_;
  boost::json::object overrides_;
  ViewSettings settings_;
};

}  // namespace qv::sim

// The simulated MariaDB server behind an agent: the configuration checks
// that replication needs (some failing until fixed, some fixes waiting for
// a restart), the data size, free space and databases that a copy plan
// reads. Tests stage failing checks and sizes through the admin endpoint.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

class MariaDbState {
 public:
  explicit MariaDbState(std::string version);

  // {"ready_for_replication", "checks": [...]} as the preflight reports it.
  boost::json::object preflight() const;
  // Writes the fixes of these checks; true when one of them only takes
  // effect after a restart. Unknown or unfixable codes fail and change nothing.
  Result<bool> fix(const std::vector<std::string>& codes);
  // MariaDB restarted: fixes waiting for it take effect.
  void restart();

  // Replaces the members given: "failing" (check codes), "version",
  // "data_bytes", "free_bytes", "databases", "datadir", "fix_error".
  Result<void> stage(const boost::json::object& in);
  boost::json::object toJson() const;

  // What the other end of a copy needs to know about this server.
  boost::json::object summary(const std::string& node) const;

  std::string version;
  std::string datadir = "/var/lib/mysql";
  std::int64_t dataBytes = 3LL << 30;
  std::int64_t freeBytes = 40LL << 30;
  std::vector<std::string> databases{"shop", "crm", "analytics"};
  std::string fixError;  // every fix fails with this text while set

 private:
  std::set<std::string> failing_;
  std::set<std::string> awaitingRestart_;
};

}  // namespace qv::sim

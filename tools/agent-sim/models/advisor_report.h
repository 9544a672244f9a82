// The advisor's findings as the stand-in agent reports them (GET
// "/advisor"): what its MariaDB says about itself per area, with why and
// what to do, and how much replication compression saves. The list is
// fixed; replication findings come from a replica only, since the stream
// is measured there. "fresh" checks again now.
#pragma once

#include <cstdint>
#include <string>

#include <boost/json/object.hpp>

namespace qv::sim {

class AdvisorReport {
 public:
  boost::json::object report(const std::string& role, std::int64_t nowMs, bool fresh);

 private:
  std::int64_t checkedMs_ = 0;
};

}  // namespace qv::sim

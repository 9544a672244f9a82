// The site-files report behind GET "/files": the directories this agent
// copies (as a replica) or offers (otherwise). A replica runs a copy of each
// directory every 15 minutes, a few seconds long, so a report shows a run in
// progress now and then, the last run of each directory and the runs of the
// last 24 hours. Everything follows from the clock and the seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

namespace qv::sim {

struct FilesInputs {
  std::string role;                   // this agent's role
  std::vector<std::string> masters;   // its replication peers when it is a replica
  std::vector<std::string> replicas;  // ... when it is a master
  std::int64_t nowMs = 0;
  std::uint64_t seed = 0;
};

inline constexpr std::int64_t kFilesPeriodS = 900;

boost::json::object defaultFilesReport(const FilesInputs& in);

}  // namespace qv::sim

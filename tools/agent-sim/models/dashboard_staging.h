// What a test stages for an agent's "/dashboard" through the admin endpoint
// (PUT /admin/dashboard): members merged into the snapshot, into every link
// and into single peers, and stretches of the sample history left out or
// reported as unknown. Text goes through as it is (tests stage markup to see
// that pages show it literally); only the shape is checked.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct DashboardStaging {
  boost::json::object snapshot;  // merged into the whole snapshot (objects member by member)
  boost::json::object links;     // merged into every link
  boost::json::object peers;     // peer name -> members merged into that peer
  // Ranges of sample age in seconds, [older, newer]: samples whose age falls
  // inside are left out ("skip") or carry unknown values ("null").
  std::vector<std::pair<double, double>> skip;
  std::vector<std::pair<double, double>> nulls;
};

Result<DashboardStaging> dashboardStagingFromJson(const boost::json::object& in);
boost::json::object dashboardStagingToJson(const DashboardStaging& s);

// Objects merge member by member, recursively; any other value replaces.
void mergeInto(boost::json::object& target, const boost::json::object& changes);

// Applies the staging to a snapshot built at nowMs.
void applyDashboardStaging(const DashboardStaging& s, boost::json::object& snap, std::int64_t nowMs);

}  // namespace qv::sim

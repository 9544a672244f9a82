// What a test stages for an agent's "/overview" through the admin endpoint
// (PUT /admin/view): the view's "errors", the nodes reported offline, and
// pairs, nodes and edges of its own. Any text goes through as it is (tests
// stage markup to see that pages show it literally); only the shape is
// checked, so that a bad body changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct ViewStaging {
  std::vector<std::string> errors;
  std::vector<std::string> offline;  // node names reported with "online" false
  // Pair records that replace the pairs derived from the peers; members
  // they leave out take the defaults.
  std::optional<boost::json::array> pairs;
  boost::json::array nodes;  // node records added, or replacing by name
  boost::json::array edges;  // {"a","b","kind"} added to the derived ones
};

// Errors name the member at fault ("pairs[1].behind must be ...").
Result<ViewStaging> viewStagingFromJson(const boost::json::object& in);
boost::json::object viewStagingToJson(const ViewStaging& s);

// Checks the members of a pair record that the console reads (types as it
// expects them; null stands for absent); other members pass unchecked.
Result<void> checkPairMembers(const boost::json::object& p, const std::string& where);

}  // namespace qv::sim

// The plan of copying a master's data onto this server: what is copied,
// what it replaces, and the problems that block it (too little free space,
// an older MariaDB on the target) or only deserve a word.
#pragma once

#include <string>
#include <string_view>

#include <boost/json/object.hpp>

namespace qv::sim {

// master and local are MariaDbState::summary() records of the two ends.
boost::json::object buildCopyPlan(const boost::json::object& master, const boost::json::object& local);

// -1, 0 or 1 as MariaDB version a is older, the same as or newer than b
// (numeric parts before the first "-").
int compareVersions(std::string_view a, std::string_view b);

// "3.0 GiB": binary units with one decimal, as the pages print sizes.
std::string sizeText(std::int64_t n);

}  // namespace qv::sim

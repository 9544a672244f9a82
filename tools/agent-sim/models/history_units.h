// Units and small readers shared by the history model and its staging.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace qv::sim {

inline constexpr std::int64_t kDayMs = 86400 * 1000;
inline constexpr std::int64_t kGiB = 1024ll * 1024 * 1024;
// The phases of building a second MariaDB, in order.
inline constexpr const char* kRestorePhases[] = {"unpacking", "preparing", "starting", "replaying"};

// A JSON number as whole units (fractions cut), or nothing when it is none or too large.
std::optional<std::int64_t> intOf(const boost::json::value& v);
// A member's text, "" when absent or of another type.
std::string jsonStringOf(const boost::json::object& o, std::string_view key);

}  // namespace qv::sim

// RFC 3339 date-times with nanoseconds, as stored in state files:
// "2026-12-16T06:07:14.123456789+01:00", trailing zeros of the fraction
// dropped (and the fraction left out when zero).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qv {

struct TimeStamp {
  std::int64_t unixSec = 0;   // seconds since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;     // 0..999999999
  std::int32_t offsetSec = 0; // zone offset east of UTC
  bool utc = false;           // written as "Z"
};

// Now, in the local zone.
TimeStamp nowLocal();
std::string formatRFC3339Nano(const TimeStamp& t);
Result<TimeStamp> parseRFC3339(std::string_view s);

}  // namespace qv

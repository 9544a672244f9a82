// Small helpers for values that the stand-in makes up: a stable hash (the
// same in every process and on every run, unlike std::hash), and UTC
// date-times in the RFC 3339 form agents send.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::sim {

// FNV-1a over the text, mixed with a seed.
std::uint64_t stableHash(std::string_view text, std::uint64_t seed = 0);
// A fraction in [0, 1) drawn from the hash of (text, n, seed).
double stableUnit(std::string_view text, std::int64_t n, std::uint64_t seed = 0);

// "2026-12-16T13:00:00Z" for Unix seconds.
std::string utcText(std::int64_t unixSec);
// The zero time as agents write it: never happened.
inline constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

}  // namespace qv::sim

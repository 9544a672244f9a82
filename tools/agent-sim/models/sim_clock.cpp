/*
 * Gives the simulation repeatable pseudo-random values and UTC date texts, each computed from its
 * arguments alone.
 */
#include "models/sim_clock.h"

#include <ctime>

namespace qv::sim {

std::uint64_t stableHash(std::string_view text, std::uint64_t seed) {
  std::uint64_t h = 1469598103934665603ull ^ (seed * 0x9E3779B97F4A7C15ull);
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Final avalanche, so that near texts give far values.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

double stableUnit(std::string_view text, std::int64_t n, std::uint64_t seed) {
  std::uint64_t h = stableHash(text, seed ^ static_cast<std::uint64_t>(n) * 0xC2B2AE3D27D4EB4Full);
  // The upper 53 bits fit a double exactly, so the quotient cannot round up to 1.
  return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

std::string utcText(std::int64_t unixSec) {
  std::time_t t = static_cast<std::time_t>(unixSec);
  std::tm tm{};
  // gmtime_r fills the local tm, so concurrent calls share no buffer.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace qv::sim

/*
 * Checks the staging a test sends, keeps it as a DashboardStaging and applies it to a finished
 * dashboard snapshot. Applying goes in a fixed order: the whole snapshot, then its links, then the
 * named peers, and the sample history last, so that a later step works on what the earlier ones
 * left. Nothing is remembered between calls; the caller holds both the staging and the snapshot.
 */
#include "models/dashboard_staging.h"

#include <algorithm>
#include <charconv>

#include <boost/json.hpp>

namespace qv::sim {

namespace json = boost::json;

namespace {

Result<std::vector<std::pair<double, double>>> rangesOf(const json::value& v, const std::string& where) {
  std::vector<std::pair<double, double>> out;
  if (!v.is_array()) return fail(where + " must be a list of [older_s, newer_s] pairs");
  for (const auto& r : v.get_array()) {
    if (!r.is_array() || r.get_array().size() != 2 || !r.get_array()[0].is_number() || !r.get_array()[1].is_number())
      return fail(where + " must be a list of [older_s, newer_s] pairs");
    double a = r.get_array()[0].to_number<double>(), b = r.get_array()[1].to_number<double>();
    // The larger age goes first whatever order the test used, because inRanges compares against
    // the pair in that order: [60, 300] is kept as (300, 60).
    if (a < b) std::swap(a, b);
    out.emplace_back(a, b);
  }
  return out;
}

json::array rangesToJson(const std::vector<std::pair<double, double>>& rs) {
  json::array a;
  for (const auto& [older, newer] : rs) a.push_back(json::array{older, newer});
  return a;
}

// Both ends count as inside, so (300, 60) covers an age of exactly 300 and of exactly 60. Ranges
// may overlap; the first match decides.
bool inRanges(const std::vector<std::pair<double, double>>& rs, double ageS) {
  for (const auto& [older, newer] : rs)
    if (ageS <= older && ageS >= newer) return true;
  return false;
}

// A staged backlog without staged positions: the replica's position falls
// that far behind the master's, as the agent would report it.
void followBehind(json::object& link, const json::object& staged) {
  const json::value* behind = staged.if_contains("behind");
  // A staged "replica_pos" wins over the derived one, so a test can set a backlog and a position
  // that do not agree.
  if (!behind || !behind->is_int64() || staged.contains("replica_pos")) return;
  const json::value* mp = link.if_contains("master_pos");
  if (!mp || !mp->is_string()) return;
  std::string pos(mp->get_string());
  auto dash = pos.rfind('-');
  // A position holding a comma is a list with no single number to count back from, so it is left
  // alone.
  if (dash == std::string::npos || pos.find(',') != std::string::npos) return;
  std::int64_t seq = 0;
  auto [end, ec] = std::from_chars(pos.data() + dash + 1, pos.data() + pos.size(), seq);
  if (ec != std::errc() || end != pos.data() + pos.size()) return;
  // Only the number after the last dash changes: master "0-1-1500" with 40 behind gives
  // "0-1-1460". It stops at 0 when the backlog is larger than the number.
  link["replica_pos"] = pos.substr(0, dash + 1) + std::to_string(std::max<std::int64_t>(0, seq - behind->get_int64()));
}

}  // namespace

Result<DashboardStaging> dashboardStagingFromJson(const json::object& in) {
  DashboardStaging s;
  for (const auto& kv : in) {
    std::string key(kv.key());
    const json::value& v = kv.value();
    if (key == "snapshot" || key == "links") {
      if (!v.is_object()) return fail(key + " must be an object");
      (key == "snapshot" ? s.snapshot : s.links) = v.get_object();
    } else if (key == "peers") {
      if (!v.is_object()) return fail("peers must be an object of peer name to members");
      // The members of each peer are checked here because applyDashboardStaging takes them as
      // objects without looking again.
      for (const auto& p : v.get_object())
        if (!p.value().is_object()) return fail("peers." + std::string(p.key()) + " must be an object");
      s.peers = v.get_object();
    } else if (key == "samples") {
      if (!v.is_object()) return fail("samples must be an object");
      for (const auto& m : v.get_object()) {
        std::string mk(m.key());
        if (mk != "skip" && mk != "null") return fail("samples." + mk + " is not known (skip, null)");
        auto r = rangesOf(m.value(), "samples." + mk);
        if (!r) return fail(r.error().text());
        (mk == "skip" ? s.skip : s.nulls) = std::move(*r);
      }
    } else {
      return fail(key + " is not known (snapshot, links, peers, samples)");
    }
  }
  return s;
}

json::object dashboardStagingToJson(const DashboardStaging& s) {
  json::object o;
  o["snapshot"] = s.snapshot;
  o["links"] = s.links;
  o["peers"] = s.peers;
  json::object samples;
  samples["skip"] = rangesToJson(s.skip);
  samples["null"] = rangesToJson(s.nulls);
  o["samples"] = std::move(samples);
  return o;
}

// A null in the changes is a value like any other: it overwrites the member and does not remove
// it. Merging {"a": {"y": 3}} into {"a": {"x": 1, "y": 2}} keeps x and changes y.
void mergeInto(json::object& target, const json::object& changes) {
  for (const auto& kv : changes) {
    json::value* have = target.if_contains(kv.key());
    if (have && have->is_object() && kv.value().is_object()) mergeInto(have->get_object(), kv.value().get_object());
    else target[kv.key()] = kv.value();
  }
}

void applyDashboardStaging(const DashboardStaging& s, json::object& snap, std::int64_t nowMs) {
  // A "links" or "peers" list staged here replaces the built one whole, and the steps below then
  // work on the new list.
  mergeInto(snap, s.snapshot);
  if (json::value* links = snap.if_contains("links"); links && links->is_array())
    for (auto& l : links->get_array())
      if (l.is_object()) {
        mergeInto(l.get_object(), s.links);
        // Runs after the merge, so it counts back from a staged "master_pos" if there is one.
        followBehind(l.get_object(), s.links);
      }
  if (json::value* peers = snap.if_contains("peers"); peers && peers->is_array()) {
    for (auto& p : peers->get_array()) {
      if (!p.is_object()) continue;
      const json::value* name = p.get_object().if_contains("name");
      if (!name || !name->is_string()) continue;
      if (const json::value* ch = s.peers.if_contains(name->get_string())) mergeInto(p.get_object(), ch->get_object());
    }
  }
  json::value* hist = snap.if_contains("history");
  if (!hist || !hist->is_array() || (s.skip.empty() && s.nulls.empty())) return;
  json::array kept;
  for (auto& h : hist->get_array()) {
    const json::value* t = h.is_object() ? h.get_object().if_contains("t") : nullptr;
    // Age in seconds: a sample taken 90000 ms before nowMs is 90. An entry without a numeric "t"
    // gets -1, which lies outside ranges of non-negative ages.
    double age = t && t->is_number() ? static_cast<double>(nowMs - t->to_number<std::int64_t>()) / 1000 : -1;
    // Skipping is tested first, so a sample in both kinds of range is left out.
    if (inRanges(s.skip, age)) continue;
    if (inRanges(s.nulls, age))
      for (const char* k : {"behind", "lag_s", "write_tps", "apply_tps", "rtt_ms"}) h.get_object()[k] = nullptr;
    kept.push_back(std::move(h));
  }
  *hist = std::move(kept);
}

}  // namespace qv::sim

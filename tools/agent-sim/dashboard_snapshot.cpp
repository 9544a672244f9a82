/*
 * Builds the JSON answer for the dashboard and parses a "since" query parameter. buildDashboard
 * walks the peers once to make both the replication links and the peer list, then adds the node,
 * guard and history parts. The first link decides whose lag the history follows, so the links must
 * be complete before history runs. No state is kept here between calls: moving figures follow the
 * time given in the inputs.
 */
#include "dashboard_snapshot.h"

#include <algorithm>
#include <charconv>

#include <boost/json.hpp>

#include "pair_record.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

// A value that wanders smoothly with t, the same for every request.
std::int64_t wave(std::int64_t t, std::int64_t period, std::int64_t low, std::int64_t high) {
  // A triangle wave counted in sample steps: it climbs for half a period and falls back. With
  // period 600, low 20 and high 180, step 150 gives 20 + 160 * 150 / 300 = 100, and step 450 gives
  // 100 again on the way down.
  std::int64_t phase = (t / kSampleStepMs) % period;
  std::int64_t half = period / 2;
  std::int64_t up = phase < half ? phase : period - phase;
  return low + (high - low) * up / (half > 0 ? half : 1);
}

const json::value* member(const json::object& o, std::string_view key) { return o.if_contains(key); }

// The link member from the overrides when set, else the default.
json::value pick(const json::object& overrides, std::string_view key, json::value dflt) {
  if (const json::value* v = member(overrides, key)) return *v;
  return dflt;
}

json::object link(const std::string& master, const std::string& replica, const std::string& local,
                  const DashboardInputs& in) {
  // What the model says now, under the tests' overrides.
  json::object ov = pairMembersAt(in.model, pairId(master, replica), replica, in.nowMs);
  // Overrides are laid over the model member by member, so a test can set "lag_s" alone and leave
  // the rest to the model. That key goes out under another name, lag_seconds.
  for (const auto& kv : in.pairOverrides) ov[kv.key()] = kv.value();
  json::object l;
  l["master"] = master;
  l["replica"] = replica;
  l["local"] = local;
  l["reconnecting"] = pick(ov, "reconnecting", false);
  l["last_error"] = pick(ov, "last_error", "");
  l["io_running"] = pick(ov, "io_running", true);
  l["sql_running"] = pick(ov, "sql_running", true);
  l["io_state"] = "Waiting for master to send event";
  l["behind"] = pick(ov, "behind", 0);
  l["lag_seconds"] = pick(ov, "lag_s", 0);
  l["master_pos"] = "0-1-48213";
  l["replica_pos"] = "0-1-48213";
  l["errant_count"] = pick(ov, "errant_count", 0);
  l["errant"] = "";
  l["peer_online"] = pick(ov, "peer_online", true);
  l["rtt_ms"] = pick(ov, "rtt_ms", 0.4);
  return l;
}

json::object hostFacts() {
  json::object h;
  h["os"] = "Debian GNU/Linux 12 (bookworm)";
  h["kernel"] = "6.1.0-sim";
  h["arch"] = "x86_64";
  h["cpus"] = 4;
  h["mem_mb"] = 8192;
  h["uptime_s"] = 864000;
  h["utc_offset_s"] = 0;
  h["timezone"] = "UTC";
  h["tz_abbr"] = "UTC";
  h["ntp_synced"] = true;
  return h;
}

json::object network(const DashboardInputs& in) {
  json::object n;
  n["mode"] = "wireguard";
  n["tunnel_iface"] = "qv0";
  n["behind_nat"] = in.publicEndpoint.empty();
  n["listen_port"] = in.wgPort;
  n["public_endpoint"] = in.publicEndpoint;
  json::array ifaces;
  json::object lo;
  lo["name"] = "lo";
  lo["addrs"] = json::array{"127.0.0.1/8"};
  lo["default"] = false;
  lo["kind"] = "loopback";
  lo["use"] = "";
  ifaces.push_back(std::move(lo));
  json::object tun;
  tun["name"] = "qv0";
  tun["addrs"] = json::array{json::string(in.tunnelIP + "/32")};
  tun["default"] = false;
  tun["kind"] = "tunnel";
  tun["use"] = "tunnel";
  ifaces.push_back(std::move(tun));
  n["interfaces"] = std::move(ifaces);
  json::array peers;
  for (const auto& p : in.peers) {
    // Peers without a tunnel have no WireGuard endpoint to show; buildDashboard lists them,
    // consoles aside, with the transport "relay".
    if (!p.tunnel) continue;
    json::object o;
    o["name"] = p.name;
    o["endpoint"] = p.tunnel->WGEndpoint;
    o["last_handshake_unix"] = in.nowMs / 1000 - 20;
    o["rx_bytes"] = 1048576;
    o["tx_bytes"] = 524288;
    peers.push_back(std::move(o));
  }
  n["peers"] = std::move(peers);
  return n;
}

// The samples of the last hour; with a moving model, "behind" and "lag_s"
// follow the first link's pair.
json::array history(const DashboardInputs& in, bool replicating, const std::string& firstPair) {
  json::array out;
  std::int64_t newest = in.nowMs - in.nowMs % kSampleStepMs;
  std::int64_t first = newest - kHistoryMs + kSampleStepMs;
  // Starts at the first grid point strictly after since, so a client that sends the last t it has
  // gets no duplicate. When since is at or past newest, first lies beyond it and the array stays
  // empty. A since older than the window changes nothing.
  if (in.since && *in.since >= first) first = *in.since - *in.since % kSampleStepMs + kSampleStepMs;
  for (std::int64_t t = first; t <= newest; t += kSampleStepMs) {
    json::object s;
    s["t"] = t;
    if (replicating && in.model.pairs != "steady") {
      std::int64_t behind = behindAt(in.model, firstPair, t);
      s["behind"] = behind;
      // The lag of a broken pair starts at 60 seconds and grows with the clock from sinceMs; the
      // max keeps samples before that moment at 60. Otherwise it is behind / 25, so 100 behind
      // gives 4 seconds.
      s["lag_s"] = in.model.pairs == "broken" ? 60 + std::max<std::int64_t>(0, t - in.model.sinceMs) / 1000 : behind / 25;
      s["rtt_ms"] = 0.4 + static_cast<double>(wave(t, 30, 0, 4)) / 10;
    } else if (replicating) {
      s["behind"] = wave(t, 90, 0, 3);
      s["lag_s"] = wave(t, 120, 0, 1);
      s["rtt_ms"] = 0.4 + static_cast<double>(wave(t, 30, 0, 4)) / 10;
    } else {
      // Without a link these are null, not 0, which keeps "no replication" apart from "no lag".
      s["behind"] = nullptr;
      s["lag_s"] = nullptr;
      s["rtt_ms"] = nullptr;
    }
    s["write_tps"] = wave(t, 600, 20, 180);
    s["apply_tps"] = replicating ? wave(t + kSampleStepMs, 600, 20, 180) : 0;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

json::object buildDashboard(const DashboardInputs& in) {
  const std::string& role = in.self.role;
  json::array links, peers;
  for (const auto& p : in.peers) {
    // Consoles are left out of both links and peers, though network() still shows one that has a
    // tunnel.
    if (p.role == "console") continue;
    if (p.role == "replication" && role == "master") links.push_back(link(in.self.name, p.name, "master", in));
    if (p.role == "replication" && role == "replica") links.push_back(link(p.name, in.self.name, "replica", in));
    json::object o;
    o["name"] = p.name;
    o["online"] = true;
    o["rtt_ms"] = 0.4;
    o["last_seen"] = "";
    if (p.tunnel) o["tunnel_ip"] = p.tunnel->TunnelIP;
    o["transport_mode"] = p.tunnel ? "wireguard" : "relay";
    o["clock_offset_ms"] = 0;
    peers.push_back(std::move(o));
  }

  json::object node;
  node["name"] = in.self.name;
  node["version"] = in.self.version;
  node["mariadb_version"] = in.self.mariadb + "-MariaDB";
  node["started_at"] = in.startedMs;
  node["read_only"] = role == "replica";
  // Derived from the name and kept within 1 to 4000, so an agent reports the same id on each
  // request; another standard library may hash the name to another number.
  node["server_id"] = 1 + static_cast<int>(std::hash<std::string>{}(in.self.name) % 4000);
  node["gtid_binlog_pos"] = "0-1-48213";
  node["gtid_slave_pos"] = role == "replica" ? "0-1-48213" : "";
  node["tunnel_ip"] = in.tunnelIP;
  node["mariadb_time_zone"] = "SYSTEM";
  node["host"] = hostFacts();
  node["network"] = network(in);

  json::object guard;
  guard["is_replica"] = role == "replica";
  guard["errant_count"] = 0;
  guard["events"] = json::array();
  guard["actions"] = json::array();
  guard["checked_at"] = in.nowMs / 1000;

  json::object snap;
  snap["role"] = role == "master" || role == "replica" ? role : "standalone";
  snap["node"] = std::move(node);
  bool replicating = !links.empty();
  std::string firstPair;
  // Must be read before links is moved into snap below, which leaves the array empty.
  if (replicating)
    firstPair = pairId(links[0].get_object().at("master").get_string(), links[0].get_object().at("replica").get_string());
  snap["links"] = std::move(links);
  snap["guard"] = std::move(guard);
  snap["peers"] = std::move(peers);
  snap["history"] = history(in, replicating, firstPair);
  snap["t"] = in.nowMs;
  return snap;
}

// The first "since" member decides and no percent-decoding is done. Without one the result is an
// empty optional, not an error.
Result<std::optional<std::int64_t>> sinceParam(std::string_view q) {
  while (!q.empty()) {
    auto amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (!part.starts_with("since=")) continue;
    std::string_view v = part.substr(6);
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Comparing end with the end of the text refuses "12x", which from_chars would read as 12; ec
    // catches a number too large for 64 bits.
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < 0)
      return fail("since must be a number of milliseconds");
    return std::optional<std::int64_t>(n);
  }
  return std::optional<std::int64_t>();
}

}  // namespace qv::sim

/*
 * Computes a whole dashboard snapshot from the inputs and the given time, without storing anything
 * between requests. buildDashboard() walks the peers once, making a link for each replication
 * partner and an entry with a status for each peer that is not a console, then adds this node, its
 * guard and the sample history. Values that move are functions of time, so two requests for the
 * same moment agree and history samples keep their figures from one request to the next. Links
 * combine the pair model with overrides, while history follows the model alone. sinceParam() reads
 * the query value that shortens the history.
 */
#include "models/dashboard_snapshot.h"

#include <algorithm>
#include <charconv>

#include <boost/json.hpp>

#include "models/sim_clock.h"

#include "models/pair_record.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

// A value that wanders smoothly with t, the same for every request.
std::int64_t wave(std::int64_t t, std::int64_t period, std::int64_t low, std::int64_t high) {
  // Time is counted in sample steps, so the value holds still within one step.
  std::int64_t phase = (t / kSampleStepMs) % period;
  std::int64_t half = period / 2;
  // A triangle: up climbs to half and falls back. For a period of 30 between 0 and 4, phase 15
  // gives 4 and phase 22 gives 4 * 8 / 15 = 2.
  std::int64_t up = phase < half ? phase : period - phase;
  // A period of 1 makes half 0; the guard keeps that from dividing by zero.
  return low + (high - low) * up / (half > 0 ? half : 1);
}

const json::value* member(const json::object& o, std::string_view key) { return o.if_contains(key); }

// The link member from the overrides when set, else the default.
json::value pick(const json::object& overrides, std::string_view key, json::value dflt) {
  if (const json::value* v = member(overrides, key)) return *v;
  return dflt;
}

// The master's GTID sequence number: a few transactions a second, the same
// on every agent at the same moment.
std::int64_t masterSeq(std::int64_t nowMs) { return 48213 + (nowMs / 250) % 100000000; }

std::string gtid(std::int64_t seq) { return "0-1-" + std::to_string(seq); }

json::object link(const std::string& master, const std::string& replica, const std::string& local,
                  const DashboardInputs& in) {
  // What the model says now, under the tests' overrides.
  json::object ov = pairMembersAt(in.model, pairId(master, replica), replica, in.nowMs);
  // Overrides are written over the model's members and so win; the same ones apply to every link.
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
  std::int64_t seq = masterSeq(in.nowMs);
  // An override may hold any JSON type. Reading it as an integer without this test would throw, so
  // anything else counts as 0 for the position, while "behind" itself is passed on unchanged.
  std::int64_t behind = l["behind"].is_int64() ? l["behind"].get_int64() : 0;
  l["master_pos"] = gtid(seq);
  // The replica's position is the master's minus the backlog: 52213 with 13 behind gives
  // "0-1-52200". The floor of 1 keeps a huge backlog from producing a zero or negative sequence
  // number.
  l["replica_pos"] = gtid(std::max<std::int64_t>(1, seq - behind));
  l["errant_count"] = pick(ov, "errant_count", 0);
  l["errant"] = "";
  l["peer_online"] = pick(ov, "peer_online", true);
  l["rtt_ms"] = pick(ov, "rtt_ms", 0.4);
  return l;
}

// Constants shared by this node and every peer; the uptime stays at ten days and does not follow
// the clock.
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

json::object iface(const std::string& name, json::array addrs, bool dflt, const std::string& kind,
                   const std::string& use) {
  json::object o;
  o["name"] = name;
  o["addrs"] = std::move(addrs);
  o["default"] = dflt;
  o["kind"] = kind;
  o["use"] = use;
  // An interface without a use, such as docker0, has no "use_msg" key at all.
  if (!use.empty()) o["use_msg"] = json::object{{"tpl", use}};
  return o;
}

// The host part of "127.0.0.x:port".
std::string hostOf(const std::string& addr) { return addr.substr(0, addr.rfind(':')); }

// The UDP port a NAT router picked for a host's tunnel packets.
int natPort(const std::string& name) { return 20000 + static_cast<int>(std::hash<std::string>{}(name) % 40000); }

// A host's network: the interface with the default route on its loopback
// address, the tunnel, containers and loopback.
json::object networkOf(const std::string& hostAddr, const std::string& tunnelIP, int wgPort,
                       const std::string& publicEndpoint) {
  json::object n;
  n["mode"] = "wireguard";
  n["tunnel_iface"] = "qv0";
  // NAT is inferred from the lack of a public endpoint, for this host and for peers alike.
  n["behind_nat"] = publicEndpoint.empty();
  n["listen_port"] = wgPort;
  n["public_endpoint"] = publicEndpoint;
  json::array ifaces;
  ifaces.push_back(iface("eth0", json::array{json::string(hostAddr + "/8"), "fe80::5054:ff:fe12:3456/64"}, true, "lan",
                         "WireGuard packets to the other nodes"));
  ifaces.push_back(iface("qv0", json::array{json::string(tunnelIP + "/32")}, false, "tunnel",
                         "Control, heartbeat and MariaDB replication"));
  ifaces.push_back(iface("docker0", json::array{"172.17.0.1/16"}, false, "containers", ""));
  ifaces.push_back(iface("lo", json::array{"127.0.0.1/8"}, false, "loopback", ""));
  n["interfaces"] = std::move(ifaces);
  return n;
}

json::object network(const DashboardInputs& in) {
  json::object n = networkOf(in.hostAddr, in.tunnelIP, in.wgPort, in.publicEndpoint);
  json::array peers;
  for (const auto& p : in.peers) {
    // A peer without a tunnel has no entry here, though it still appears in the snapshot's own
    // peer list.
    if (!p.tunnel) continue;
    json::object o;
    o["name"] = p.name;
    // A peer behind NAT is seen under the router's address and port.
    o["endpoint"] = p.tunnel->WGEndpoint.empty() ? hostOf(p.addr) + ":" + std::to_string(natPort(p.name))
                                                 : p.tunnel->WGEndpoint;
    // Moves once a minute, so the handshake is 20 to 79 seconds old: at second 600 and at second
    // 659 it reads 580.
    o["last_handshake_unix"] = in.nowMs / 1000 - 20 - (in.nowMs / 1000) % 60;
    // The counters grow with the second of the day, 300 and 120 bytes each second, and start over
    // at midnight UTC.
    o["rx_bytes"] = 1048576 + (in.nowMs / 1000 % 86400) * 300;
    o["tx_bytes"] = 524288 + (in.nowMs / 1000 % 86400) * 120;
    peers.push_back(std::move(o));
  }
  n["peers"] = std::move(peers);
  return n;
}

// What a peer reports about itself, as this agent knows it from pairing.
json::object peerStatus(const PeerRecord& p, const DashboardInputs& in) {
  json::object s;
  s["name"] = p.name;
  // True for the replicas of a master; seen from a replica, the replication peer is the master and
  // gets false.
  s["replica"] = p.role == "replication" && in.self.role == "master";
  s["mariadb_up"] = p.role != "observe";
  // The peer is given this agent's own MariaDB version, so the two ends never differ here.
  if (p.role != "observe") s["mariadb_version"] = in.self.mariadb + "-MariaDB";
  s["host"] = hostFacts();
  s["mariadb_time_zone"] = "SYSTEM";
  if (p.tunnel) {
    s["tunnel_ip"] = p.tunnel->TunnelIP;
    json::object net = networkOf(hostOf(p.addr), p.tunnel->TunnelIP, p.tunnel->WGPort, p.tunnel->WGEndpoint);
    // This agent as the peer sees it. The byte counts mirror the base values in network(): what
    // one side received, the other sent.
    json::object back;
    back["name"] = in.self.name;
    back["endpoint"] = in.publicEndpoint.empty() ? in.hostAddr + ":" + std::to_string(natPort(in.self.name))
                                                 : in.publicEndpoint;
    back["last_handshake_unix"] = in.nowMs / 1000 - 20;
    back["rx_bytes"] = 524288;
    back["tx_bytes"] = 1048576;
    net["peers"] = json::array{back};
    s["network"] = std::move(net);
  }
  return s;
}

// The samples of the last hour; with a moving model, "behind" and "lag_s"
// follow the first link's pair.
json::array history(const DashboardInputs& in, bool replicating, const std::string& firstPair) {
  json::array out;
  // Samples sit on multiples of the step, so later requests return the same timestamps and not
  // shifted ones.
  std::int64_t newest = in.nowMs - in.nowMs % kSampleStepMs;
  std::int64_t first = newest - kHistoryMs + kSampleStepMs;
  // Gives the first grid point strictly after since, so a client does not get its last sample
  // twice. Were the step 5000, both 10000 and 12000 would lead to 15000. A since older than the
  // window leaves the full window, and one at or past the newest sample gives an empty array.
  if (in.since && *in.since >= first) first = *in.since - *in.since % kSampleStepMs + kSampleStepMs;
  for (std::int64_t t = first; t <= newest; t += kSampleStepMs) {
    json::object s;
    s["t"] = t;
    if (replicating && in.model.pairs != "steady") {
      std::int64_t behind = behindAt(in.model, firstPair, t);
      s["behind"] = behind;
      // A broken pair lags 60 seconds, plus one for each second since the model's start time;
      // samples before that time stay at 60. Otherwise 25 transactions make a second, so 24 behind
      // is 0 and 50 is 2.
      s["lag_s"] = in.model.pairs == "broken" ? 60 + std::max<std::int64_t>(0, t - in.model.sinceMs) / 1000 : behind / 25;
      s["rtt_ms"] = 0.4 + static_cast<double>(wave(t, 30, 0, 4)) / 10;
    } else if (replicating) {
      // Mostly in sync, with a small backlog when the writes peak.
      std::int64_t behind = std::max<std::int64_t>(0, wave(t, 450, -30, 24) + wave(t, 37, -3, 3));
      s["behind"] = behind;
      // The backlog peaks at 24 + 3 = 27, which gives a lag of 2. Negative sums were cut to 0
      // above, which makes the long stretches in sync.
      s["lag_s"] = behind / 12;
      s["rtt_ms"] = 0.4 + static_cast<double>(wave(t, 30, 0, 4) + wave(t, 7, 0, 2)) / 10;
    } else {
      // Null tells "not replicating" apart from 0, which would mean in sync.
      s["behind"] = nullptr;
      s["lag_s"] = nullptr;
      s["rtt_ms"] = nullptr;
    }
    // Two overlapping rhythms; the replica applies what was written a moment before.
    auto written = [](std::int64_t at) { return wave(at, 600, 20, 140) + wave(at, 53, 0, 40); };
    s["write_tps"] = written(t);
    // Equals "write_tps" of the sample one step earlier, so the two curves match with a shift of
    // one step.
    s["apply_tps"] = replicating ? written(t - kSampleStepMs) : 0;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

json::object buildDashboard(const DashboardInputs& in) {
  const std::string& role = in.self.role;
  json::array links, peers;
  for (const auto& p : in.peers) {
    // A console is skipped before either list is touched, so it gets no link and no peer entry.
    if (p.role == "console") continue;
    // The master's name goes first in both calls, since link() builds the pair's id from that
    // order; the third argument says which end is this node.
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
    o["status"] = peerStatus(p, in);
    peers.push_back(std::move(o));
  }

  json::object node;
  node["name"] = in.self.name;
  node["version"] = in.self.version;
  node["mariadb_version"] = in.self.mariadb + "-MariaDB";
  node["started_at"] = in.startedMs;
  node["read_only"] = role == "replica";
  // Between 1 and 4000, derived from the name, so it is never 0 and stays the same while the
  // process runs.
  node["server_id"] = 1 + static_cast<int>(std::hash<std::string>{}(in.self.name) % 4000);
  node["gtid_binlog_pos"] = gtid(masterSeq(in.nowMs));
  node["gtid_slave_pos"] = role == "replica" ? gtid(masterSeq(in.nowMs)) : "";
  node["tunnel_ip"] = in.tunnelIP;
  node["mariadb_time_zone"] = "SYSTEM";
  node["host"] = hostFacts();
  node["network"] = network(in);

  json::object guard;
  guard["is_replica"] = role == "replica";
  guard["errant_count"] = 0;
  guard["events"] = json::array();
  guard["actions"] = json::array();
  guard["checked_at"] = utcText((in.nowMs - in.nowMs % 60000) / 1000);  // it checks every minute

  json::object snap;
  // Any role besides these two is shown as "standalone".
  snap["role"] = role == "master" || role == "replica" ? role : "standalone";
  snap["node"] = std::move(node);
  // This and firstPair have to be taken before links is moved into the snapshot below. With no
  // links, firstPair stays empty and history() does not use it.
  bool replicating = !links.empty();
  std::string firstPair;
  if (replicating)
    firstPair = pairId(links[0].get_object().at("master").get_string(), links[0].get_object().at("replica").get_string());
  snap["links"] = std::move(links);
  snap["guard"] = std::move(guard);
  snap["peers"] = std::move(peers);
  snap["history"] = history(in, replicating, firstPair);
  snap["t"] = in.nowMs;
  return snap;
}

// Has three outcomes: the number, an empty optional when since is absent, or a failure when it is
// malformed. The first since decides, and later ones are not looked at.
Result<std::optional<std::int64_t>> sinceParam(std::string_view q) {
  while (!q.empty()) {
    auto amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    // The rest is cut off before the part is examined, so the continue below still advances and
    // the loop ends after the last part.
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (!part.starts_with("since=")) continue;
    std::string_view v = part.substr(6);
    std::int64_t n = 0;
    // from_chars stops at the first character that does not fit, so "12x" is caught by comparing
    // end. Overflow shows up in ec, and a minus sign is accepted, hence the test for n < 0.
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < 0)
      return fail("since must be a number of milliseconds");
    return std::optional<std::int64_t>(n);
  }
  return std::optional<std::int64_t>();
}

}  // namespace qv::sim

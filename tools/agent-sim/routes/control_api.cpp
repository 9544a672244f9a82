// The control API under "/control/v1/api/v1" and the route table of the
// pairing/control port.
#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"
#include "models/dashboard_snapshot.h"
#include "net/tcp_stream.h"
#include "protocol/http_conn.h"
#include "protocol/sim_tls.h"

namespace qv::sim {

namespace {

// Answers the pairing, status and test requests of the control port. buildControlRoutes must run
// before requests are served; it ties each pattern to a member handler, and unlessOutage stands
// between the two, so an outage silences them without the handlers knowing. The GET handlers put
// their answers together from the agent's own state, while the pairing calls read a small JSON
// body first, then issue a code or redeem one at another agent. dialPeerControl opens the stream
// to a paired agent, either directly on loopback or through the tunnel.
constexpr std::int64_t kCodeTTL = 600;  // ten minutes

// Errors come back as a failed Result and nothing is written to the response, so the caller picks
// the status and the wording.
Task<Result<json::object>> readJsonObject(HttpRequest& r, std::size_t limit) {
  auto body = co_await r.readBody(limit);
  if (!body) co_return fail(body.error());
  // An empty body counts as an empty object, so a POST without a body takes the defaults; only
  // text that is not a JSON object fails.
  if (body->empty()) co_return json::object();
  auto v = jsonParse(*body);
  if (!v || !v->is_object()) co_return fail("body is not a JSON object");
  co_return std::move(v->get_object());
}

}  // namespace

// Larger units bring the smaller ones along even when they are zero: 600 gives "10m0s", 3600 gives
// "1h0m0s", 3725 gives "1h2m5s" and 59 just "59s". Negative input counts as 0 and gives "0s".
std::string durationText(std::int64_t s) {
  if (s < 0) s = 0;
  std::string out;
  if (s >= 3600) out += std::to_string(s / 3600) + "h";
  if (s >= 60) out += std::to_string(s % 3600 / 60) + "m";
  return out + std::to_string(s % 60) + "s";
}

// Gives the other route files access to the reader above, which the unnamed namespace keeps local
// to this one.
Task<Result<json::object>> readJsonBody(HttpRequest& r, std::size_t limit) { co_return co_await readJsonObject(r, limit); }

void Agent::buildControlRoutes() {
  auto route = [this](std::string_view pattern, ControlHandler fn) {
    // fn is captured by value because the stored handler outlives this call. A control route
    // registered without unlessOutage would go on answering during an outage.
    controlRoutes_.handle(pattern, [this, fn](ResponseWriter& w, HttpRequest& r) { return unlessOutage(fn, w, r); });
  };
  route("POST /pair/initiate", &Agent::handlePairInitiate);
  route("GET /control/v1/connect", &Agent::handleConnect);
  route("GET /control/v1/api/v1/about", &Agent::handleAbout);
  // A pattern without a method lets the handler see other methods too: echo reports whichever
  // arrived, and the seed route below tells GET from the rest itself.
  route("/control/v1/api/v1/echo", &Agent::handleEcho);
  route("GET /control/v1/api/v1/overview", &Agent::handleOverview);
  route("GET /control/v1/api/v1/dashboard", &Agent::handleDashboard);
  route("GET /control/v1/api/v1/peers", &Agent::handlePeers);
  route("GET /control/v1/api/v1/files", &Agent::handleFiles);
  route("POST /control/v1/api/v1/pairing/token", &Agent::handlePairingToken);
  route("POST /control/v1/api/v1/pairing/initiate", &Agent::handlePairingInitiate);
  route("GET /control/v1/api/v1/peers/{name}/preflight", &Agent::handlePreflight);
  route("/control/v1/api/v1/replication/seed", &Agent::handleSeed);
  route("GET /control/v1/api/v1/update", &Agent::handleUpdate);
  route("POST /control/v1/api/v1/update/check", &Agent::handleUpdateCheck);
  route("POST /control/v1/api/v1/update/install", &Agent::handleUpdateInstall);
  buildRoleRoutes();
  buildHistoryRoutes();
}

// An agent in a staged outage answers nothing at all: the connection
// closes without an answer, whatever was asked.
Task<void> Agent::unlessOutage(ControlHandler fn, ResponseWriter& w, HttpRequest& r) {
  // An agent restarting into a new version answers nothing either.
  if (outageAt(view_.model().get(), unixNowMillis()) || update_.restarting(unixNowMillis())) {
    // Hijacking takes the stream away from the response writer, so closing it ends the connection
    // with no status line sent. The handler must not run after this, as there is nothing left to
    // answer on.
    Stream s = r.hijack();
    s.close();
    co_return;
  }
  co_await (this->*fn)(w, r);
}

Task<void> Agent::handleAbout(ResponseWriter& w, HttpRequest&) {
  json::object o;
  o["product"] = "Quorvantis";
  o["publisher"] = "Vellamor";
  o["website"] = "https://quorvantis.com";
  o["node"] = opt_.name;
  o["name"] = opt_.name;
  // The version comes from the update state at this moment rather than from the options, so it
  // follows an installed update; handleDashboard does the same.
  o["version"] = update_.running(unixNowMillis());
  o["role"] = opt_.role;
  o["mariadb"] = opt_.mariadb;
  o["tunnel_ip"] = id_.tunnelIP;
  o["agent"] = "qv-agent-sim";
  writeJson(w, 200, o);
  co_return;
}

// Test aid: reports what arrived (method, query, headers, body size) and,
// with ?size=N, streams N bytes back; both answers carry headers a proxy
// must not pass on.
Task<void> Agent::handleEcho(ResponseWriter& w, HttpRequest& r) {
  // The body is read to its end in pieces and only counted, so its size is not limited by memory.
  // A read error ends the loop like the end of the body, and the count then covers what had
  // arrived.
  std::size_t bodyBytes = 0;
  char buf[65536];
  for (;;) {
    auto n = co_await r.readBodySome(buf, sizeof buf);
    if (!n || *n == 0) break;
    bodyBytes += *n;
  }
  w.header().set("Set-Cookie", "agent=1");
  w.header().set("Content-Disposition", "attachment");
  std::size_t size = 0;
  // Only a query that begins with "size=" is recognised. Text that is not a number parses as 0,
  // which leads to the JSON report instead of the stream.
  if (r.rawQuery.starts_with("size=")) size = std::strtoull(r.rawQuery.c_str() + 5, nullptr, 10);
  if (size > 0) {
    w.header().set("Content-Type", "application/octet-stream");
    std::string chunk(64 << 10, 'x');
    // Sends at most 64 KiB per round and waits for each flush, so a large N does not pile up in
    // memory: size=100000 goes out as 65536 and then 34464 bytes. A failed flush ends the answer,
    // since the client can no longer be written to.
    while (size > 0) {
      std::size_t k = std::min(size, chunk.size());
      w.write(std::string_view(chunk.data(), k));
      if (Error e = co_await w.flush()) co_return;
      size -= k;
    }
    co_return;
  }
  json::object headers;
  // Assigning by name means that a header listed more than once keeps its last value here.
  for (const auto& [k, v] : r.headers.all()) headers[k] = v;
  json::object o;
  o["method"] = r.method;
  o["query"] = r.rawQuery;
  o["headers"] = headers;
  o["body_bytes"] = bodyBytes;
  writeJson(w, 200, o);
}

Task<void> Agent::handleOverview(ResponseWriter& w, HttpRequest&) {
  writeJson(w, 200, view_.build(peers_->list(), unixNowMillis()));
  co_return;
}

Task<void> Agent::handleDashboard(ResponseWriter& w, HttpRequest& r) {
  auto since = sinceParam(r.rawQuery);
  if (!since) {
    writeError(w, 400, since.error().text());
    co_return;
  }
  DashboardInputs in;
  in.self = NodeFacts{opt_.name, opt_.role, opt_.version, opt_.mariadb};
  in.tunnelIP = id_.tunnelIP;
  transport::Advert a = advert();
  in.wgPort = a.WGPort;
  in.publicEndpoint = a.WGEndpoint;
  in.startedMs = startedMs_;
  in.peers = peers_->list();
  in.pairOverrides = view_.pairOverrides();
  in.model = view_.model().get();
  // One clock reading serves the version, the snapshot and the staging, so the parts of one answer
  // agree on the time.
  in.nowMs = unixNowMillis();
  in.since = *since;
  // Replaces the version from the options set above; it has to come after nowMs is filled in.
  in.self.version = update_.running(in.nowMs);
  in.hostAddr = opt_.addr;
  json::object snap = buildDashboard(in);
  // A replaced, held or frozen node blocks writes.
  if (switch_.writesBlocked()) snap["node"].as_object()["read_only"] = true;
  // Staging goes last, on the finished snapshot, so it is applied over the computed values and
  // over read_only.
  applyDashboardStaging(dashStaging_, snap, in.nowMs);
  writeJson(w, 200, snap);
}

Task<void> Agent::handlePeers(ResponseWriter& w, HttpRequest&) {
  json::array arr;
  for (const auto& p : peers_->list()) {
    json::object o;
    o["name"] = p.name;
    o["role"] = p.role;
    // A peer without a tunnel has no tunnel_ip member at all, so readers must accept its absence.
    if (p.tunnel) o["tunnel_ip"] = p.tunnel->TunnelIP;
    arr.push_back(std::move(o));
  }
  writeJson(w, 200, arr);
  co_return;
}

Task<void> Agent::handleFiles(ResponseWriter& w, HttpRequest&) {
  writeJson(w, 200, filesReport());
  co_return;
}

Task<void> Agent::handlePairingToken(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonObject(r, 4096);
  if (!in) {
    writeError(w, 400, "bad request");
    co_return;
  }
  std::string role = jsonString(*in, "role").value_or("");
  // An absent or non-string role becomes the empty string, which is accepted and means the same as
  // "replication".
  if (role != "" && role != "replication" && role != "observe") {
    writeError(w, 400, "unknown role \"" + role + "\"");
    co_return;
  }
  // Codes for replication are issued with the empty role, so the name is dropped before issueCode
  // sees it; "observe" passes unchanged.
  if (role == "replication") role.clear();
  writeTokenReply(w, role, kCodeTTL);
}

// {"token", "expires_in"} for a fresh code of the role.
void Agent::writeTokenReply(ResponseWriter& w, const std::string& role, std::int64_t ttl) {
  auto code = issueCode(role, ttl);
  json::object o;
  o["token"] = encodeCode(code);
  o["expires_in"] = durationText(ttl);
  writeJson(w, 200, o);
}

Task<void> Agent::handlePairingInitiate(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonObject(r, 16384);
  // Named, not temporaries: g++ 12 may destroy a temporary argument of a
  // co_await twice.
  std::string token = in ? jsonString(*in, "token").value_or("") : "";
  json::object reply;
  reply["ok"] = true;
  co_await writePairReply(w, r, token, reply);
}

Task<void> Agent::writePairReply(ResponseWriter& w, HttpRequest& r, const std::string& token,
                                 const json::object& reply) {
  if (token.empty()) {
    writeError(w, 400, "token is required");
    co_return;
  }
  // The limit covers the whole exchange with the other agent and hangs on the request's own
  // context. A timeout shows up as a failed pairing and is answered with 502.
  auto ctx = Context::withTimeout(r.ctx, std::chrono::seconds(30), ex_);
  auto peer = co_await pairWithToken(ctx, token);
  if (!peer) {
    writeError(w, 502, peer.error().text());
    co_return;
  }
  json::object o;
  o["peer_name"] = *peer;
  // The caller's members are copied after peer_name, so one of the same name would replace it.
  for (auto& member : reply) o[member.key()] = member.value();
  writeJson(w, 200, o);
}

Task<Result<Stream>> Agent::dialPeerControl(Ctx ctx, const PeerRecord& peer, bool viaTunnel) {
  // Without viaTunnel a known address is dialled directly. A peer with no address falls through to
  // the tunnel even then, which needs a tunnel record, a control port above 0 and a running
  // tunnel_.
  if (!viaTunnel && !peer.addr.empty()) co_return co_await dialLoopback(ctx, peer.addr);
  if (!peer.tunnel || peer.tunnel->ControlPort <= 0 || !tunnel_) co_return fail("no tunnel to " + peer.name);
  co_return co_await tunnel_->dial(ctx, peer.tunnel->TunnelIP + ":" + std::to_string(peer.tunnel->ControlPort));
}


}  // namespace qv::sim

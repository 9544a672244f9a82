#include "agent/agent.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json.hpp>
#include <chrono>

#include "base/files.h"
#include "base/json.h"
#include "net/tcp_stream.h"
#include "protocol/pair_exchange.h"
#include "protocol/sim_tls.h"
#include "tlsutil/pem.h"

namespace qv::sim {

using tcp = asio::ip::tcp;

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t unixNowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void writeJson(ResponseWriter& w, int status, const json::value& v) {
  w.header().set("Content-Type", "application/json");
  w.writeHeader(status);
  w.write(jsonEncode(v));
}

void writeError(ResponseWriter& w, int status, std::string_view text) {
  json::object o;
  o["error"] = text;
  writeJson(w, status, o);
}

// log_ and view_ read opt_, not the moved-from parameter. That works because opt_ is declared
// before them in the class, and members are initialized in declaration order.
Agent::Agent(asio::any_io_executor ex, SimOptions opt, Identity id)
    : ex_(std::move(ex)),
      opt_(std::move(opt)),
      id_(std::move(id)),
      log_(Logger().with("component", "agent-sim").with("agent", opt_.name)),
      secrets_(&unixNow),
      view_(NodeFacts{opt_.name, opt_.role, opt_.version, opt_.mariadb}),
      life_(Context::withCancel(Context::background())) {}

Agent::~Agent() { stop(); }

// Loads everything that can fail before the agent is constructed. The state directory must be read
// before opt is moved away. Plain new is used because make_shared cannot reach the private
// constructor.
Result<std::shared_ptr<Agent>> Agent::create(asio::any_io_executor ex, SimOptions opt) {
  auto id = Identity::load(opt.stateDir, opt.wgSeed);
  if (!id) return fail(id.error());
  auto peers = PeerBook::load(joinPath(opt.stateDir, "peers.json"));
  if (!peers) return fail(peers.error());
  std::shared_ptr<Agent> a(new Agent(std::move(ex), std::move(opt), std::move(*id)));
  a->peers_ = std::move(*peers);
  a->buildControlRoutes();
  a->buildAdminRoutes();
  a->buildReportRoutes();
  return a;
}

bool isLoopbackHostPort(const std::string& addr) {
  std::string host, port;
  if (!splitHostPort(addr, host, port) || port.empty()) return false;
  error_code ec;
  auto ip = asio::ip::make_address(host, ec);
  return !ec && ip.is_loopback();
}

Task<Result<Stream>> dialLoopback(Ctx ctx, std::string addr) {
  std::string host, port;
  if (!isLoopbackHostPort(addr) || !splitHostPort(addr, host, port))
    co_return fail("address " + addr + " is not on this machine");
  co_return co_await dialTcp(ctx, host, port);
}

// The order matters: TLS context, control port, tunnel, admin port, then the loops. An error
// returns at once and leaves the earlier steps in place; stop(), which the destructor also calls,
// closes the control acceptor and the tunnel.
Error Agent::start() {
  // The control port's TLS: the control pair, and every CA this agent
  // trusts as client roots (more join at each pairing).
  auto pair = tlsutil::loadKeyPair(id_.leaf.ControlCert, id_.leaf.ControlKey);
  if (!pair) return Error::wrap("load control keypair", pair.error());
  std::vector<std::shared_ptr<X509>> roots{id_.ca->cert()};
  for (const auto& name : id_.trust->PeerNames())
    if (auto c = id_.trust->PeerCA(name)) roots.push_back(c);
  auto tls = controlServerContext(*pair, roots);
  if (!tls) return tls.error();
  controlTls_ = *tls;

  HttpServerOptions co;
  co.handler = [this](ResponseWriter& w, HttpRequest& r) { return serveControl(w, r); };
  co.tls = controlTls_;
  // Idle connections close after a few seconds, as servers commonly do, so
  // the console's pool (which keeps them up to 45 s) meets closed ones.
  co.readHeaderTimeout = std::chrono::seconds(opt_.idleCloseS);
  controlServer_ = std::make_shared<HttpServer>(ex_, co);

  error_code ec;
  auto ip = asio::ip::make_address(opt_.addr, ec);
  if (ec) return Error::fromCode(ec, "control address");
  auto acc = std::make_shared<tcp::acceptor>(ex_);
  tcp::endpoint ep(ip, opt_.port);
  // Each step runs only while ec is clear, so the first failure skips the rest and is reported by
  // the single check below.
  acc->open(ep.protocol(), ec);
  if (!ec) acc->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acc->bind(ep, ec);
  if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Error::fromCode(ec, "listen tcp " + opt_.addr + ":" + std::to_string(opt_.port));
  // Read back from the socket because a configured port of 0 lets the system choose one. The
  // tunnel listener and the pairing address need the real number.
  controlPort_ = acc->local_endpoint().port();
  controlAcceptor_ = acc;

  auto tun = SimTunnel::start(id_.wgPrivate, id_.tunnelIP, opt_.wgPort);
  if (!tun) return tun.error();
  tunnel_ = std::move(*tun);
  // A peer that cannot be restored is only logged, so one bad record does not keep the agent from
  // starting.
  for (const auto& p : peers_->list())
    if (p.tunnel)
      if (auto r = tunnel_->addPeer(p.name, *p.tunnel); !r)
        log_.warn("restore peer failed", {{"peer", p.name}, {"err", r.error()}});
  auto listener = tunnel_->listen(controlPort_);
  if (!listener) return Error::wrap("listen on tunnel", listener.error());

  HttpServerOptions ao;
  ao.handler = [this](ResponseWriter& w, HttpRequest& r) -> Task<void> { return adminRoutes_.serve(w, r); };
  adminServer_ = std::make_shared<HttpServer>(ex_, ao);
  if (Error e = adminServer_->listen(opt_.addr + ":" + std::to_string(opt_.adminPort))) return e;

  // Spawned last, so that no failed start leaves a loop running.
  asio::co_spawn(ex_, acceptLoop(acc), asio::detached);
  asio::co_spawn(ex_, tunnelAcceptLoop(std::move(*listener)), asio::detached);
  asio::co_spawn(ex_, adminServer_->serve(), asio::detached);
  log_.info("agent up", {{"pairing", pairingAddr()},
                         {"tunnel_ip", id_.tunnelIP},
                         {"wg_port", static_cast<int>(tunnel_->udpPort())},
                         {"admin", adminURL()}});
  return Error();
}

// Cancels life_ before closing anything, so the loops, when woken by the close, find it done
// instead of treating the error as one to retry. The pointers are null if start() never got that
// far.
void Agent::stop() {
  life_->cancel();
  if (controlAcceptor_) {
    error_code ec;
    controlAcceptor_->close(ec);
  }
  if (tunnel_) tunnel_->close();
}

std::string Agent::pairingAddr() const { return opt_.addr + ":" + std::to_string(controlPort_); }

std::string Agent::adminURL() const {
  auto ep = adminServer_ ? adminServer_->localEndpoint() : tcp::endpoint();
  return "http://" + opt_.addr + ":" + std::to_string(ep.port());
}

// Uses the tunnel's actual UDP port once it is up, and the configured one before that. With
// advertiseWG off the endpoint stays empty, but WGPort is still filled in.
transport::Advert Agent::advert() const {
  transport::Advert a;
  a.Mode = std::string(transport::kModeWireGuard);
  a.TunnelIP = id_.tunnelIP;
  a.WGPublicKey = id_.wgPublic.String();
  int wgPort = tunnel_ ? tunnel_->udpPort() : opt_.wgPort;
  if (opt_.advertiseWG) a.WGEndpoint = opt_.addr + ":" + std::to_string(wgPort);
  a.WGPort = wgPort;
  a.ControlPort = controlPort_;
  return a;
}

// Call this after start(): until the control port is bound, pairingAddr() ends in ":0" and the
// code would lead nowhere.
PairingCode Agent::issueCode(const std::string& role, std::int64_t ttlSeconds) {
  auto issued = secrets_.issue(role, ttlSeconds);
  PairingCode c;
  c.Addr = pairingAddr();
  c.LeafFP = id_.controlFingerprint;
  c.Secret = issued.secret;
  c.Expires = issued.expires;
  c.Role = role;
  c.Name = opt_.name;
  return c;
}

Task<void> Agent::acceptLoop(std::shared_ptr<tcp::acceptor> acc) {
  // Keeps the agent alive as long as this coroutine exists. Dropping the last outside pointer
  // therefore does not end the loop; stop() has to be called.
  auto self = shared_from_this();
  while (!life_->done()) {
    auto [ec, sock] = co_await acc->async_accept(useTuple);
    if (ec) {
      if (ec == asio::error::operation_aborted || !acc->is_open()) co_return;
      // The pause keeps a lasting error, such as running out of descriptors, from turning the loop
      // into a busy spin.
      co_await sleepCtx(life_, std::chrono::milliseconds(50));
      continue;
    }
    counters_.controlConnections++;
    asio::co_spawn(ex_, controlServer_->serveStream(makeTcpStream(std::move(sock))), asio::detached);
  }
}

Task<void> Agent::tunnelAcceptLoop(TcpListener listener) {
  auto self = shared_from_this();
  while (!life_->done()) {
    auto s = co_await listener.accept(life_);
    if (!s) {
      if (life_->done()) co_return;
      log_.warn("tunnel accept failed", {{"err", s.error()}});
      co_await sleepCtx(life_, std::chrono::milliseconds(200));
      continue;
    }
    counters_.tunnelConnections++;
    asio::co_spawn(ex_, controlServer_->serveStream(std::move(*s)), asio::detached);
  }
}

// Checks run in a fixed order: route, client certificate, staged fault, handler. An unrouted path
// under the API prefix passes the first check so that a fault can answer it, and gets its 404 only
// if none does; any other unrouted path gets 404 at once. A missing certificate is answered before
// a fault is looked up, so it uses up none of a fault's count.
Task<void> Agent::serveControl(ResponseWriter& w, HttpRequest& r) {
  counters_.requests++;
  std::string redirectTo;
  const Handler* h = controlRoutes_.match(r, redirectTo);
  std::string_view scope = r.path == "/pair/initiate" ? "pair" : r.path == "/control/v1/connect" ? "relay" : "api";
  // A staged answer may stand for any path of the API, routed or not, as a
  // changed agent could answer anything there.
  bool underApi = r.path.starts_with("/control/v1/api/v1/");
  if (!h && !underApi) {
    writeError(w, 404, "not found");
    co_return;
  }
  // Pairing runs without a client certificate; everything else needs one
  // (a certificate that does not chain to a trusted CA never gets here).
  if (scope != "pair" && r.peerCertDER.empty()) {
    writeError(w, 401, "client certificate required");
    co_return;
  }
  // Relay requests skip this call because a lookup here would use up a fault before the relay
  // handler could apply it.
  if (scope != "relay" && co_await applyFault(scope, w, r)) co_return;
  if (!h) {
    writeError(w, 404, "not found");
    co_return;
  }
  co_await (*h)(w, r);
}

// Returns true when the request has been answered or its connection closed, and the caller must
// then stop. False lets the real handler run, perhaps after a delay: delay_ms 200 alone gives a
// slow normal answer, while delay_ms 200 with status 503 waits and then sends the 503. A stall is
// handled before drop and status.
Task<bool> Agent::applyFault(std::string_view scope, ResponseWriter& w, HttpRequest& r) {
  static constexpr std::string_view kApi = "/control/v1/api/v1";
  std::string_view path = r.path;
  // API faults are matched without the prefix, so a fault path "/peers" hits
  // "/control/v1/api/v1/peers". Pairing faults see the full path.
  if (scope == "api" && path.starts_with(kApi)) path.remove_prefix(kApi.size());
  auto f = faults_.take(scope, path);
  if (!f) co_return false;
  counters_.faultsApplied++;
  if (f->stall) {
    // A request swallowed midway: the answer begins, then nothing more comes.
    w.header().set("Content-Type", "application/json");
    w.writeHeader(f->status == 0 ? 200 : f->status);
    w.write("{");
    if (!co_await w.flush()) co_await sleepCtx(r.ctx, std::chrono::milliseconds(f->delayMs));
    Stream s = r.hijack();
    s.close();
    co_return true;
  }
  if (f->delayMs > 0) co_await sleepCtx(r.ctx, std::chrono::milliseconds(f->delayMs));
  if (f->drop) {
    Stream s = r.hijack();
    s.close();
    co_return true;
  }
  if (f->status == 0) co_return false;
  // Only the first byte decides, so JSON with leading blanks counts as plain text. An explicit
  // content type overrides the guess.
  bool looksJson = !f->body.empty() && (f->body[0] == '{' || f->body[0] == '[');
  std::string type = looksJson ? "application/json" : "text/plain; charset=utf-8";
  w.header().set("Content-Type", f->contentType.empty() ? type : f->contentType);
  w.writeHeader(f->status);
  w.write(f->body);
  co_return true;
}

Result<PairingCode> Agent::codeForAgent(const std::string& token) const {
  auto code = decodeCode(token, unixNow());
  if (!code) return fail(Error::wrap("decode token", code.error()));
  if (code->Role == "console") return fail("this code is meant for a console, not for an agent");
  if (!isLoopbackHostPort(code->Addr)) return fail("token address " + code->Addr + " is not on this machine");
  return code;
}

PairRequest Agent::ownPairRequest() const {
  PairRequest req;
  req.initiatorName = opt_.name;
  req.initiatorAddr = pairingAddr();
  req.initiatorCaPem = id_.caPem;
  req.initiatorTransport = advert();
  return req;
}

// The 10-second limit covers only the dial; the exchange runs under the caller's ctx. Nothing is
// recorded until the exchange has succeeded and acceptResponder has checked the answer.
Task<Result<std::string>> Agent::pairWithToken(Ctx ctx, std::string token) {
  auto code = codeForAgent(token);
  if (!code) co_return fail(code.error());
  auto stream = co_await dialLoopback(Context::withTimeout(ctx, std::chrono::seconds(10), ex_), code->Addr);
  if (!stream) co_return fail(Error::wrap("pairing request failed", stream.error()));
  PairRequest req = ownPairRequest();
  auto res = co_await runPairExchange(ctx, std::move(*stream), *code, req, true);
  if (!res) co_return fail(res.error());
  co_return acceptResponder(*code, *res);
}

Result<std::string> Agent::acceptResponder(const PairingCode& code, const PairResponse& res) {
  if (!validPeerName(res.responderName)) return fail("responder name is not usable");
  if (res.responderName == opt_.name) return fail("responder has this agent's own name");
  if (auto c = checkPeerAdvert(*res.responderTransport); !c) return fail(c.error());
  // The role in the response wins, and the code's role is the fallback. The address recorded below
  // is the one from the code, which has already passed the loopback check.
  std::string role = peerRoleFor(res.role.empty() ? code.Role : res.role);
  if (auto r = recordPeer(res.responderName, role, code.Addr, res.responderCaPem, res.responderTransport); !r)
    return fail(r.error());
  log_.info("paired", {{"peer", res.responderName}, {"role", role}, {"as", "initiator"}});
  return res.responderName;
}

// Validate runs first, so the comparisons work on an advert that has passed it. Equal tunnel
// addresses are refused because traffic for the peer could not be told from the agent's own.
Result<void> Agent::checkPeerAdvert(const transport::Advert& a) const {
  if (auto v = a.Validate(); !v) return fail(v.error());
  if (a.Mode != transport::kModeWireGuard)
    return fail("transport mismatch: this agent uses \"wireguard\", peer uses \"" + a.Mode +
                "\"; both agents must use the same transport.mode");
  if (a.TunnelIP == id_.tunnelIP)
    return fail("tunnel address collision: both agents have " + a.TunnelIP +
                " (regenerate the WireGuard key on one of them)");
  return {};
}

// The peer book is written last, so it gains a peer only after its CA and tunnel steps have
// succeeded. A failure returns early without undoing earlier steps, so a stored CA stays.
Result<void> Agent::recordPeer(const std::string& name, const std::string& role, const std::string& addr,
                               const std::string& caPem, const std::optional<transport::Advert>& advert) {
  if (auto r = id_.trust->AddPeerCA(name, caPem); !r) return fail(Error::wrap("store peer CA", r.error()));
  // Adds the CA to the running TLS context, so the new peer's client certificate is accepted
  // without a restart.
  if (auto ca = id_.trust->PeerCA(name))
    if (auto r = trustClientCA(controlTls_.get(), ca.get()); !r) return fail(r.error());
  if (advert && tunnel_)
    if (auto r = tunnel_->addPeer(name, *advert); !r) return fail(Error::wrap("install tunnel peer", r.error()));
  PeerRecord rec;
  rec.name = name;
  rec.role = role;
  rec.addr = addr;
  rec.tunnel = advert;
  rec.added = unixNow();
  return peers_->put(std::move(rec));
}

}  // namespace qv::sim

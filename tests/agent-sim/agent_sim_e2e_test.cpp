// The stand-in agent end to end, with this process in the console's place
// (its own CA, control certificate and tunnel): pairing by console code,
// the control API through the tunnel with mutual TLS, refusals, faults, and
// a relay through a second agent to a third that only the second can reach
// for us. Everything stays on loopback addresses 127.0.0.2 to .4.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>
#include <filesystem>
#include <future>

#include "agent/agent.h"
#include "base/json.h"
#include "net/tcp_stream.h"
#include "protocol/code_token.h"
#include "protocol/http_conn.h"
#include "protocol/pair_exchange.h"
#include "protocol/sim_tls.h"
#include "protocol/sim_tunnel.h"
#include "sim_process.h"
#include "tlsutil/ca.h"
#include "tlsutil/trust.h"

namespace qv::sim {
namespace {

namespace fs = std::filesystem;
using qvtest::SimProcess;

// Runs one coroutine to its end; the loop keeps turning while completions
// may still arrive from the tunnel's threads.
template <class T>
T run(asio::io_context& io, Task<T> task) {
  auto fut = asio::co_spawn(io, std::move(task), asio::use_future);
  while (fut.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    // run_for leaves the context stopped when it runs out of work, and a stopped context returns
    // at once; restart lets the next 20 ms slice run handlers again.
    io.restart();
    io.run_for(std::chrono::milliseconds(20));
  }
  return fut.get();
}

// The deadline starts counting when the context is built, so callers make a new one for each
// operation instead of sharing one.
Ctx within(asio::io_context& io, int seconds) {
  return Context::withTimeout(Context::background(), std::chrono::seconds(seconds), io.get_executor());
}

// One plain-HTTP call to an agent's admin endpoint.
Task<Result<HttpReply>> adminCall(Ctx ctx, std::string addr, std::string method, std::string path, std::string body) {
  // The parameters are values because they then live in the coroutine frame and stay valid across
  // each co_await. An HTTP refusal such as 400 is not an error here but a normal reply, whose
  // status the caller checks.
  auto s = co_await dialLoopback(ctx, addr);
  if (!s) co_return fail(s.error());
  HttpConn conn(std::move(*s));
  auto r = co_await conn.request(ctx, method, path, body);
  conn.close();
  co_return r;
}

// The relay handshake exactly as a console sends it, over an open TLS
// stream to the relay.
Task<Result<UpgradeReply>> relayTo(Ctx ctx, Stream tls, std::string target) {
  std::string head = "GET /control/v1/connect?target=" + target +
                     " HTTP/1.1\r\nHost: quorvantis\r\nConnection: Upgrade\r\nUpgrade: quorvantis-relay\r\n\r\n";
  // async_write finishes only when the whole head is sent or an error occurs; head lives in the
  // coroutine frame, so the buffer stays valid meanwhile.
  auto [ec, n] = co_await asio::async_write(tls, asio::buffer(head), useTuple);
  if (ec) co_return fail(Error::fromCode(ec));
  co_return co_await readUpgradeReply(ctx, std::move(tls));
}

std::string errorOf(const std::string& body) {
  auto v = jsonParse(body);
  if (!v || !v->is_object()) return "(not a JSON object: " + body + ")";
  return jsonString(v->get_object(), "error").value_or("(no error member)");
}

json::object objectOf(const std::string& body) {
  auto v = jsonParse(body);
  return v && v->is_object() ? v->get_object() : json::object();
}

// Sets up a console for each test: credentials, trust store and tunnel on one side, simulated
// agents started by startSim on the other. The usual path is codeFrom for a code, pairDirect to
// pair, accept to store the agent's CA and tunnel peer, then throughTunnel and get for API calls;
// throughTunnel relies on accept having run. GoogleTest builds a new fixture object per test, so
// these members do not carry over between tests.
class AgentSimE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv-agent-sim-e2e-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so tmpl has to be a writable array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The console's side: CA, control pair, trust store, WireGuard key.
    auto ca = tlsutil::EnsureCA(dir_ + "/console/ca");
    ASSERT_TRUE(ca) << ca.error().text();
    ca_.emplace(std::move(*ca));
    auto leaf = ca_->EnsureLeafCerts();
    ASSERT_TRUE(leaf);
    leaf_ = *leaf;
    auto trust = tlsutil::NewTrustStore(*ca_, dir_ + "/console/peers");
    ASSERT_TRUE(trust);
    trust_ = *trust;
    auto key = transport::GeneratePrivateKey();
    ASSERT_TRUE(key);
    // The tunnel address is computed from the public key, and the advert repeats the address and
    // key that SimTunnel starts with; if they differed, agents would be told of a peer that does
    // not exist.
    auto ip = transport::DeriveTunnelIP(*transport::Prefix::Parse(kTunnelSubnet), key->PublicKey());
    ASSERT_TRUE(ip);
    advert_.Mode = "wireguard";
    advert_.TunnelIP = ip->String();
    advert_.WGPublicKey = key->PublicKey().String();
    auto tun = SimTunnel::start(*key, advert_.TunnelIP, 0);
    ASSERT_TRUE(tun) << tun.error().text();
    tunnel_ = std::move(*tun);
  }

  void TearDown() override {
    // A failed ASSERT in SetUp still leads here, so tunnel_ may be empty.
    if (tunnel_) tunnel_->close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::unique_ptr<SimProcess> startSim(const std::string& name, const std::string& addr,
                                       std::vector<std::string> extra = {}) {
    // Port 0 asks the system for a free port, so tests read the real one from pairingAddr. State
    // goes under dir_, where TearDown removes it.
    std::vector<std::string> args{"--name", name, "--state", dir_ + "/" + name, "--addr", addr, "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto p = std::make_unique<SimProcess>(args);
    // ASSERT macros need a void function, so this only records the failure and the test itself
    // checks ok() on the result.
    EXPECT_TRUE(p->ok()) << "agent " << name << " did not start";
    return p;
  }

  // POST /admin/console-code (or /admin/token), the code text.
  std::string codeFrom(const SimProcess& sim, const std::string& path, const std::string& body = "{}") {
    // The path decides which member holds the text: token for /admin/token, code for anything
    // else. A failed call is recorded and gives an empty string.
    auto r = run(io_, adminCall(within(io_, 10), sim.adminAddr, "POST", path, body));
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : r.error().text());
    if (!r) return {};
    auto o = objectOf(r->body);
    return jsonString(o, path == "/admin/token" ? "token" : "code").value_or("");
  }

  PairRequest consoleRequest(bool withTunnel) const {
    PairRequest req;
    req.initiatorName = "console";
    req.initiatorAddr = "";
    req.initiatorCaPem = ca_->certPEM();
    if (withTunnel) req.initiatorTransport = advert_;
    return req;
  }

  // The pairing exchange as the console runs it, over an open stream.
  Result<PairResponse> pairOver(Stream s, const std::string& codeText, bool withTunnel) {
    // Decoding checks expiry against the local clock, so an expired code fails here before
    // anything is sent; the refusals test therefore calls runPairExchange itself.
    auto code = decodeCode(codeText, unixNow());
    if (!code) return fail(code.error());
    PairRequest req = consoleRequest(withTunnel);
    return run(io_, runPairExchange(within(io_, 20), std::move(s), *code, req, withTunnel));
  }

  Result<PairResponse> pairDirect(const std::string& codeText) {
    auto code = decodeCode(codeText, unixNow());
    if (!code) return fail(code.error());
    auto s = run(io_, dialLoopback(within(io_, 10), code->Addr));
    if (!s) return fail(s.error());
    return pairOver(std::move(*s), codeText, true);
  }

  // Stores the agent as the console does after a pairing.
  void accept(const PairResponse& res) {
    // A failed ASSERT returns from this helper only, and the calling test goes on. An agent that
    // sent no transport gets its CA stored but no tunnel peer.
    ASSERT_TRUE(trust_->AddPeerCA(res.responderName, res.responderCaPem));
    if (res.responderTransport) {
      ASSERT_TRUE(tunnel_->addPeer(res.responderName, *res.responderTransport));
    }
  }

  // Mutual TLS with the named agent over a stream.
  Result<HttpConn> mtls(Stream s, const std::string& name) {
    auto settings = trust_->ClientTLSConfig(leaf_.ControlCert, leaf_.ControlKey, name);
    if (!settings) return fail(settings.error());
    auto tls = run(io_, tlsMutual(within(io_, 15), std::move(s), std::move(*settings)));
    if (!tls) return fail(tls.error());
    return HttpConn(std::move(*tls));
  }

  Result<HttpConn> throughTunnel(const PairResponse& agent) {
    // Requires an agent that sent its transport details: responderTransport is read without a
    // check. The tunnel must also know the peer, which accept sees to.
    auto hostPort = agent.responderTransport->TunnelIP + ":" + std::to_string(agent.responderTransport->ControlPort);
    auto s = run(io_, tunnel_->dial(within(io_, 20), hostPort));
    if (!s) return fail(s.error());
    return mtls(std::move(*s), agent.responderName);
  }

  Result<HttpReply> get(HttpConn& c, const std::string& path) {
    return run(io_, c.request(within(io_, 20), "GET", "/control/v1/api/v1" + path));
  }

  std::uint64_t counter(const SimProcess& sim, const char* key) {
    auto r = run(io_, adminCall(within(io_, 10), sim.adminAddr, "GET", "/admin/counters", ""));
    auto o = r ? objectOf(r->body) : json::object();
    auto it = o.find(key);
    // A failed call or a missing key gives the largest 64-bit value, which cannot be mistaken for
    // a small expected count, as 0 could.
    return it == o.end() ? ~0ull : it->value().to_number<std::uint64_t>();
  }

  asio::io_context io_;
  std::string dir_;
  std::optional<tlsutil::CA> ca_;
  tlsutil::LeafPaths leaf_;
  std::shared_ptr<tlsutil::TrustStore> trust_;
  transport::Advert advert_;
  // Declared last, so destroyed first, while io_ and the other members still exist.
  std::unique_ptr<SimTunnel> tunnel_;
};

TEST_F(AgentSimE2E, PairsThenAnswersThroughTheTunnelWithMutualTLS) {
  auto a = startSim("alpha", "127.0.0.2");
  ASSERT_TRUE(a->ok());
  std::string code = codeFrom(*a, "/admin/console-code");
  auto decoded = decodeCode(code, unixNow());
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->Role, "console");
  EXPECT_EQ(decoded->Name, "alpha");
  EXPECT_EQ(decoded->Addr, a->pairingAddr);

  auto res = pairDirect(code);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->responderName, "alpha");
  EXPECT_EQ(res->role, "console");
  ASSERT_TRUE(res->responderTransport);
  EXPECT_EQ(res->responderTransport->TunnelIP, a->tunnelIP);
  // rfind with position 0 matches only at the start, making this a prefix test that leaves the
  // port open.
  EXPECT_EQ(res->responderTransport->WGEndpoint.rfind("127.0.0.2:", 0), 0u);
  // One port number serves both the loopback listener and the control API inside the tunnel. If
  // pairingAddr ended in :40001, the text after the colon, 40001, would have to match ControlPort.
  EXPECT_EQ(std::to_string(res->responderTransport->ControlPort), a->pairingAddr.substr(a->pairingAddr.find(':') + 1));
  accept(*res);

  auto conn = throughTunnel(*res);
  ASSERT_TRUE(conn) << conn.error().text();
  auto about = get(*conn, "/about");
  ASSERT_TRUE(about) << about.error().text();
  EXPECT_EQ(about->status, 200);
  EXPECT_EQ(jsonString(objectOf(about->body), "name").value_or(""), "alpha");
  EXPECT_FALSE(jsonString(objectOf(about->body), "version").value_or("").empty());

  // Keep-alive: further calls reuse the one tunnel connection.
  auto peers = get(*conn, "/peers");
  ASSERT_TRUE(peers && peers->status == 200);
  auto list = jsonParse(peers->body);
  ASSERT_TRUE(list && list->is_array());
  ASSERT_EQ(list->as_array().size(), 1u);
  EXPECT_EQ(list->as_array()[0].as_object().at("name").as_string(), "console");
  EXPECT_EQ(list->as_array()[0].as_object().at("role").as_string(), "console");
  auto overview = get(*conn, "/overview");
  ASSERT_TRUE(overview && overview->status == 200);
  auto view = objectOf(overview->body);
  EXPECT_EQ(jsonString(view, "self").value_or(""), "alpha");
  for (const char* key : {"nodes", "pairs", "edges", "at"}) EXPECT_TRUE(view.contains(key)) << key;
  // Three calls have been made by now, so a count of 1 shows that they shared a connection.
  EXPECT_EQ(counter(*a, "tunnel_connections"), 1u);
  EXPECT_EQ(counter(*a, "pairings"), 1u);

  // Injected faults: an error answer once, then a dropped connection.
  auto f = run(io_, adminCall(within(io_, 10), a->adminAddr, "POST", "/admin/faults",
                              R"({"path":"/about","status":500,"body":"{\"error\":\"boom\"}","times":1})"));
  ASSERT_TRUE(f && f->status == 200);
  // times is 1, so this call uses up the fault and the one after it gets the normal 200.
  auto failed = get(*conn, "/about");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(errorOf(failed->body), "boom");
  EXPECT_EQ(get(*conn, "/about")->status, 200);
  f = run(io_, adminCall(within(io_, 10), a->adminAddr, "POST", "/admin/faults", R"({"path":"/about","drop":true,"times":1})"));
  ASSERT_TRUE(f && f->status == 200);
  // No reply at all is expected, not an error status. It comes last because conn is of no use
  // after the drop.
  EXPECT_FALSE(get(*conn, "/about"));
}

// Covers refusals by the agent itself, so each bad code has to get past this side's own decoding
// and reach the agent.
TEST_F(AgentSimE2E, RefusesSpentExpiredAndWrongCodesAndStrangeCertificates) {
  auto a = startSim("alpha", "127.0.0.2");
  ASSERT_TRUE(a->ok());
  std::string good = codeFrom(*a, "/admin/console-code");
  auto paired = pairDirect(good);
  ASSERT_TRUE(paired);
  accept(*paired);

  auto wrongSecret = decodeCode(codeFrom(*a, "/admin/console-code"), unixNow());
  ASSERT_TRUE(wrongSecret);
  // Swapping the first character for A, or for B if it already is A, changes the secret for
  // certain and keeps its length, so the code can still be encoded and decoded.
  wrongSecret->Secret[0] = wrongSecret->Secret[0] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string code;
    std::string error;
  };
  std::vector<Case> cases{
      {"spent", good, "pairing code already used"},
      {"wrong secret", encodeCode(*wrongSecret), "invalid pairing secret"},
  };
  // An expired code is built by hand: decoding refuses it on our side.
  auto expired = decodeCode(codeFrom(*a, "/admin/console-code", R"({"ttl_s":-5})"), unixNow() - 60);
  ASSERT_TRUE(expired);
  cases.push_back({"expired", encodeCode(*expired), "pairing code expired"});
  for (const auto& c : cases) {
    auto code = decodeCode(c.code, unixNow() - 60);
    ASSERT_TRUE(code) << c.what;
    auto s = run(io_, dialLoopback(within(io_, 10), code->Addr));
    ASSERT_TRUE(s);
    PairRequest req = consoleRequest(true);
    auto res = run(io_, runPairExchange(within(io_, 20), std::move(*s), *code, req, true));
    ASSERT_FALSE(res) << c.what;
    EXPECT_EQ(res.error().text(), "pairing rejected (HTTP 403): {\"error\":\"" + c.error + "\"}") << c.what;
  }

  // The control API on the loopback port: no certificate gets 401; a
  // certificate from a CA the agent does not know fails the handshake.
  auto plain = run(io_, dialLoopback(within(io_, 10), a->pairingAddr));
  ASSERT_TRUE(plain);
  // Time 0 lies before the expiry, so the spent code still decodes; only its LeafFP is used, to
  // pin the server.
  auto pinned = run(io_, tlsPinned(within(io_, 10), std::move(*plain), decodeCode(good, 0)->LeafFP));
  ASSERT_TRUE(pinned) << pinned.error().text();
  HttpConn anonymous(std::move(*pinned));
  auto r = get(anonymous, "/about");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);

  auto strangerCA = tlsutil::EnsureCA(dir_ + "/stranger/ca");
  ASSERT_TRUE(strangerCA);
  auto strangerLeaf = strangerCA->EnsureLeafCerts();
  ASSERT_TRUE(strangerLeaf);
  // trust_ is still the console's, so alpha's certificate checks out and only the client
  // certificate is strange.
  auto settings = trust_->ClientTLSConfig(strangerLeaf->ControlCert, strangerLeaf->ControlKey, "alpha");
  ASSERT_TRUE(settings);
  auto s = run(io_, dialLoopback(within(io_, 10), a->pairingAddr));
  ASSERT_TRUE(s);
  auto tls = run(io_, tlsMutual(within(io_, 10), std::move(*s), std::move(*settings)));
  // Either outcome passes: the handshake may fail outright, or else the first request must.
  if (tls) {
    // TLS 1.3 reports a refused client certificate on the first read.
    HttpConn c(std::move(*tls));
    EXPECT_FALSE(get(c, "/about"));
  }
}

TEST_F(AgentSimE2E, RelaysThroughASecondAgentToAThird) {
  auto b = startSim("bravo", "127.0.0.3");
  auto c = startSim("charlie", "127.0.0.4", {"--no-wg-endpoint", "--role", "replica"});
  ASSERT_TRUE(b->ok() && c->ok());

  // The bridge: charlie (behind NAT) connects out to bravo once.
  std::string token = codeFrom(*b, "/admin/token", R"({"role":"observe"})");
  // The observe role put into the token comes back in bravo's peer list below, which ties
  // charlie's entry to this pairing.
  auto bridged = run(io_, adminCall(within(io_, 30), c->adminAddr, "POST", "/admin/pair", "{\"token\":\"" + token + "\"}"));
  ASSERT_TRUE(bridged);
  ASSERT_EQ(bridged->status, 200) << bridged->body;
  EXPECT_EQ(jsonString(objectOf(bridged->body), "peer_name").value_or(""), "bravo");

  auto br = pairDirect(codeFrom(*b, "/admin/console-code"));
  ASSERT_TRUE(br) << br.error().text();
  accept(*br);
  auto bravoPeers = throughTunnel(*br);
  ASSERT_TRUE(bravoPeers) << bravoPeers.error().text();
  auto peers = get(*bravoPeers, "/peers");
  ASSERT_TRUE(peers);
  EXPECT_NE(peers->body.find(R"({"name":"charlie","role":"observe")"), std::string::npos) << peers->body;

  // A relayed stream through bravo, over the tunnel, to charlie.
  auto relayed = [&](const std::string& target) -> Result<UpgradeReply> {
    auto conn = throughTunnel(*br);
    if (!conn) return fail(conn.error());
    return run(io_, relayTo(within(io_, 15), std::move(conn->stream()), target));
  };

  // Pairing with charlie runs through the relay (no tunnel details needed).
  auto up = relayed("charlie");
  ASSERT_TRUE(up) << up.error().text();
  ASSERT_EQ(up->status, 101) << up->body;
  auto ch = pairOver(std::move(up->stream), codeFrom(*c, "/admin/console-code"), false);
  ASSERT_TRUE(ch) << ch.error().text();
  EXPECT_EQ(ch->responderName, "charlie");
  ASSERT_TRUE(trust_->AddPeerCA(ch->responderName, ch->responderCaPem));

  // Then charlie's control API, with mutual TLS end to end through bravo.
  up = relayed("charlie");
  ASSERT_TRUE(up && up->status == 101);
  auto conn = mtls(std::move(up->stream), "charlie");
  ASSERT_TRUE(conn) << conn.error().text();
  auto about = get(*conn, "/about");
  ASSERT_TRUE(about) << about.error().text();
  EXPECT_EQ(about->status, 200);
  EXPECT_EQ(jsonString(objectOf(about->body), "name").value_or(""), "charlie");
  // Two relays so far, one for pairing and one for the control API; the refused attempts come
  // later, so they cannot blur the count.
  EXPECT_EQ(counter(*b, "relays"), 2u);

  // Replication pairing as the console asks for it: a token from bravo,
  // redeemed by charlie, then bravo checks the tunnel to charlie (which
  // bravo only learns once charlie's keepalive reaches it).
  auto tok = run(io_, bravoPeers->request(within(io_, 10), "POST", "/control/v1/api/v1/pairing/token", R"({"role":""})"));
  ASSERT_TRUE(tok && tok->status == 200);
  EXPECT_EQ(jsonString(objectOf(tok->body), "expires_in").value_or(""), "10m0s");
  std::string body = "{\"token\":\"" + jsonString(objectOf(tok->body), "token").value_or("") + "\"}";
  auto init = run(io_, conn->request(within(io_, 30), "POST", "/control/v1/api/v1/pairing/initiate", body));
  ASSERT_TRUE(init);
  ASSERT_EQ(init->status, 200) << init->body;
  EXPECT_EQ(jsonString(objectOf(init->body), "peer_name").value_or(""), "bravo");
  auto pre = get(*bravoPeers, "/peers/charlie/preflight");
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 200) << pre->body;
  auto view = get(*conn, "/overview");
  ASSERT_TRUE(view);
  // auto copies the member out before the temporary object goes away. A missing member gives null,
  // which the is_array check then catches.
  auto pairs = objectOf(view->body)["pairs"];
  ASSERT_TRUE(pairs.is_array() && pairs.as_array().size() == 1) << view->body;
  const auto& pair = pairs.as_array()[0].as_object();
  // The id joins master and replica with a > sign; bravo, which issued the token, is the master.
  EXPECT_EQ(std::make_tuple(pair.at("id"), pair.at("master"), pair.at("replica")),
            std::make_tuple(json::value("bravo>charlie"), json::value("bravo"), json::value("charlie")));

  // Refusals: an unknown target, and a relay refused on demand.
  auto unknown = relayed("nosuch");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(errorOf(unknown->body), "not paired with \"nosuch\"");
  auto f = run(io_, adminCall(within(io_, 10), b->adminAddr, "POST", "/admin/faults",
                              R"({"scope":"relay","status":503,"body":"{\"error\":\"relay busy\"}","times":1})"));
  ASSERT_TRUE(f && f->status == 200);
  auto refused = relayed("charlie");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(errorOf(refused->body), "relay busy");
}

// Whatever text an agent is started with or has staged reaches the console
// side unchanged; bad staging bodies change nothing; "/files" answers the
// default report until a test stages its own.
TEST_F(AgentSimE2E, StagedViewsAndFilesReachTheConsoleAsTheyWereStaged) {
  // Markup is used because its quotes and angle brackets would show any escaping or stripping
  // between the agent and this side.
  const std::string markup = R"(<img src=x onerror=alert(1)>)";
  auto a = startSim("alpha", "127.0.0.2", {"--role", "replica", "--version", markup, "--mariadb", "\"><svg onload=alert(1)>"});
  ASSERT_TRUE(a->ok());
  auto res = pairDirect(codeFrom(*a, "/admin/console-code"));
  ASSERT_TRUE(res) << res.error().text();
  accept(*res);
  auto conn = throughTunnel(*res);
  ASSERT_TRUE(conn) << conn.error().text();
  auto admin = [&](const std::string& method, const std::string& path, const std::string& body) {
    auto r = run(io_, adminCall(within(io_, 10), a->adminAddr, method, path, body));
    EXPECT_TRUE(r) << method << " " << path;
    return r ? *r : HttpReply{};
  };
  auto control = [&](const std::string& path) {
    auto r = get(*conn, path);
    EXPECT_TRUE(r && r->status == 200) << path;
    return r ? objectOf(r->body) : json::object();
  };

  EXPECT_EQ(control("/about")["version"], json::value(markup));
  // Copied out because control returns a temporary; the agent lists itself as the first node.
  auto own = control("/overview")["nodes"].as_array()[0].as_object();
  EXPECT_EQ(own["version"], json::value(markup));
  EXPECT_EQ(own["mariadb"], json::value("\"><svg onload=alert(1)>"));

  std::string staged = R"({"errors":["<b>e</b>"],"pairs":[{"master":"m","replica":"<i>r","verdict":"<u>v"}],)"
                       R"("nodes":[{"name":"<s>n","version":"<q>"}],"edges":[{"a":"<s>n","b":"alpha"}]})";
  // The staged pair has no id and the staged edge no kind, so the checks below also cover what the
  // agent fills in.
  auto put = admin("PUT", "/admin/view", staged);
  ASSERT_EQ(put.status, 200) << put.body;
  // Bad bodies: 400 with the reason, and the staging stays as it was.
  for (const char* bad : {"[", "[]", R"({"pairs":[{"master":"m"}]})", R"({"nodes":"x"})"}) {
    auto r = admin("PUT", "/admin/view", bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_NE(errorOf(r.body).find("bad request"), std::string::npos) << r.body;
  }
  EXPECT_EQ(objectOf(admin("GET", "/admin/view", "").body), objectOf(put.body));
  auto view = control("/overview");
  EXPECT_EQ(view["errors"], json::array{"<b>e</b>"});
  auto pair = view["pairs"].as_array()[0].as_object();
  // Built as master, a > sign and replica, with the staged text joined unescaped.
  EXPECT_EQ(pair["id"], json::value("m><i>r"));
  EXPECT_EQ(pair["verdict"], json::value("<u>v"));
  EXPECT_EQ(view["nodes"].as_array().back().as_object()["version"], json::value("<q>"));
  EXPECT_EQ(view["edges"].as_array().back().as_object()["kind"], json::value("observe"));
  EXPECT_EQ(admin("DELETE", "/admin/view", "").status, 200);
  EXPECT_TRUE(control("/overview")["pairs"].as_array().empty());  // alpha has no replication peer

  auto files = control("/files");
  EXPECT_EQ(files["role"], json::value("replica"));
  EXPECT_EQ(files["sets"].as_array().size(), 2u);
  std::string own_files = R"({"role":"replica","late":true,"sets":[{"path":"/x","as_of":"","running":false,)"
                          R"("queued":true,"last":{"stopped":"<b>disk</b>","failed":3}}]})";
  EXPECT_EQ(admin("PUT", "/admin/files", own_files).status, 200);
  EXPECT_EQ(admin("PUT", "/admin/files", "[1]").status, 400);
  // Unlike the view, the file report comes back exactly as staged, with nothing filled in; the
  // refused PUT just before has not disturbed it.
  EXPECT_EQ(control("/files"), objectOf(own_files));
  EXPECT_EQ(admin("DELETE", "/admin/files", "").status, 200);
  EXPECT_EQ(control("/files")["sets"].as_array().size(), 2u);

  // A staged outage: the agent closes every connection unanswered until
  // the model goes back to normal.
  EXPECT_EQ(admin("PUT", "/admin/model", R"({"outage":{"after_s":0,"for_s":600}})").status, 200);
  EXPECT_FALSE(get(*conn, "/about"));
  EXPECT_EQ(admin("DELETE", "/admin/model", "").status, 200);
  // The outage closed conn, so a new connection is needed; the pairing and tunnel peer remain, and
  // accept is not repeated.
  auto again = throughTunnel(*res);
  ASSERT_TRUE(again) << again.error().text();
  auto about = get(*again, "/about");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->status, 200);
}

}  // namespace
}  // namespace qv::sim

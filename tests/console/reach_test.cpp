// Reaching servers by name: the route rules over a fake tunnel and
// in-process agents that relay, mutual TLS with each server, the JSON call's
// error texts, connection reuse and the GET retry.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/json.h"
#include "console/agent_url.h"
#include "console/json_reply.h"
#include "console/reach.h"
#include "control/fixtures/pki.h"
#include "control/fixtures/probes.h"
#include "control/fixtures/test_agent.h"

namespace qv::console {
namespace {

using namespace std::chrono_literals;
using testing::TestAgent;

// Stands in for the WireGuard transport: tunnel addresses map to loopback
// listeners; unknown addresses fail at once, "silent" ones never answer.
struct FakeTunnel {
  std::map<std::string, std::string> routes;  // tunnel address -> loopback host:port
  std::set<std::string> silent;
  // Holds every attempt in order, failed and silent ones included, so tests can check which routes
  // were tried and which were not.
  std::vector<std::string> dialled;
  // Copies of a Stream share one connection, so closing the copy kept here also cuts the one the
  // console is using.
  std::vector<Stream> handedOut;

  // Closes every connection handed out, as a restart of the tunnel would.
  void restart() {
    for (auto& s : handedOut) s.close();
    handedOut.clear();
  }
};

// The parameters are taken by value because the coroutine keeps using them after it has been
// suspended, when the caller's own variables may be gone.
Task<Result<Stream>> fakeDial(std::shared_ptr<FakeTunnel> t, Ctx ctx, std::string address) {
  t->dialled.push_back(address);
  if (t->silent.count(address)) {
    // An hour stands for never: in practice the context ends the sleep first, and its error
    // becomes the result of the dial.
    Error e = co_await sleepCtx(ctx, std::chrono::hours(1));
    co_return fail(e);
  }
  auto it = t->routes.find(address);
  if (it == t->routes.end()) co_return fail("connect tcp " + address + ": host unreachable");
  std::string host, port;
  splitHostPort(it->second, host, port);
  auto s = co_await dialTcp(ctx, host, port);
  if (s) t->handedOut.push_back(*s);
  co_return s;
}

// Builds a registry record. An empty tunnelIP leaves Tunnel unset, so the server can be reached
// through relays only. via names the relay that is used instead of the tunnel, altVia the one
// tried after the tunnel has failed.
ServerRec rec(std::string name, std::string tunnelIP, std::string via = "", std::string altVia = "") {
  ServerRec r;
  r.Name = std::move(name);
  r.ControlPort = "9443";
  if (!tunnelIP.empty()) {
    transport::Advert a;
    a.Mode = "wireguard";
    a.TunnelIP = std::move(tunnelIP);
    r.Tunnel = a;
  }
  r.Via = std::move(via);
  r.AltVia = std::move(altVia);
  return r;
}

// An agent's control API answering GET /about with its name.
Handler aboutApi(std::string name) {
  // A coroutine lambda reads its captures from the closure and not from its own frame, so the
  // stored handler has to outlive the task it returns.
  return [name](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    w.header().set("Content-Type", "application/json");
    if (r.path == "/control/v1/api/v1/about") {
      w.write("{\"version\":\"test\",\"name\":\"" + name + "\"}");
    } else {
      w.writeHeader(404);
      w.write("{\"error\":\"no route " + r.path + "\"}");
    }
    co_return;
  };
}

class ReachTest : public ::testing::Test {
 protected:
  // Throws on failure because gtest's ASSERT macros cannot be used in a constructor. The dialler
  // takes its own shared pointer to the tunnel, which exists by now since member initializers run
  // before this body.
  ReachTest() {
    auto store = ServerStore::load(pki.dir() + "/servers.json");
    if (!store) throw std::runtime_error(store.error().text());
    servers = std::move(*store);
    reach = Reach::make(*servers, pki.trust(), pki.leaf(), [t = tunnel](Ctx ctx, std::string address) {
      return fakeDial(t, std::move(ctx), std::move(address));
    });
  }

  // An agent on its own loopback address; trusted ones have their authority
  // in the console's trust store under the name.
  TestAgent& agent(const std::string& name, bool trusted = true) {
    std::string host = "127.0.0." + std::to_string(2 + agents.size());
    auto a = std::make_unique<TestAgent>(io, pki.agent(name, trusted).serverTls, host);
    a->api(aboutApi(name));
    // The map owns the agent through a pointer, so the reference handed out stays valid when more
    // agents are added.
    return *agents.emplace(name, std::move(a)).first->second;
  }
  // A server behind the tunnel address ip.
  TestAgent& tunnelPeer(const std::string& name, const std::string& ip) {
    auto& a = agent(name);
    // The port has to match the ControlPort that rec() sets, or the console's dial finds no route.
    tunnel->routes[ip + ":9443"] = a.addr();
    add(rec(name, ip));
    return a;
  }
  // put returns an Error that is false on success. A record with a name already stored replaces
  // the old one, which lets a test change a server's routes halfway.
  void add(ServerRec r) { ASSERT_FALSE(servers->put(std::move(r))); }

  // GET /about of the server; its "name" or the error text.
  std::string about(const std::string& name, Ctx ctx = Context::background()) {
    json::value out;
    // Captures by reference are fine here because runTask drives the coroutine to its end before
    // this scope is left.
    auto run = [&]() -> Task<Error> { co_return co_await reach->call(ctx, name, "GET", "/about", std::nullopt, &out); };
    Error e = testing::runTask(io, run());
    if (e) return "error: " + e.text();
    return std::string(out.at("name").as_string());
  }
  // Follows the route rules and stops at the stream to the server, so route errors can be compared
  // without TLS with the target.
  Result<Stream> dial(const std::string& name, Ctx ctx = Context::background()) {
    auto run = [&]() -> Task<Result<Stream>> { co_return co_await reach->dial(ctx, name, 0); };
    return testing::runTask(io, run());
  }
  // Adds TLS with the server itself on top of the route, which is why the certificate and ALPN
  // checks go through here.
  Result<Stream> connect(const std::string& name) {
    auto run = [&]() -> Task<Result<Stream>> { co_return co_await reach->connect(Context::background(), name); };
    return testing::runTask(io, run());
  }

  // Declared first and so destroyed last, after the agents and the Reach that work on it. For the
  // same reason servers stands before reach, which is given the store by reference.
  asio::io_context io;
  testing::TestPki pki;
  std::unique_ptr<ServerStore> servers;
  std::shared_ptr<FakeTunnel> tunnel = std::make_shared<FakeTunnel>();
  std::map<std::string, std::unique_ptr<TestAgent>> agents;
  std::shared_ptr<Reach> reach;
};

TEST_F(ReachTest, ThroughTheTunnel) {
  tunnelPeer("db1", "10.77.0.1");
  EXPECT_EQ(about("db1"), "db1");
  EXPECT_EQ(tunnel->dialled, std::vector<std::string>{"10.77.0.1:9443"});
}

// No route is set up, so both dials fail; what counts is the address given to the dialler. The
// IPv6 form needs brackets to keep the port apart from the address.
TEST_F(ReachTest, TunnelAddressForms) {
  add(rec("v4", "10.77.3.4"));
  add(rec("v6", "fd00::5"));
  for (const char* name : {"v4", "v6"}) {
    auto s = dial(name);
    ASSERT_FALSE(s);
  }
  EXPECT_EQ(tunnel->dialled, (std::vector<std::string>{"10.77.3.4:9443", "[fd00::5]:9443"}));
}

TEST_F(ReachTest, ViaBeatsTunnel) {
  auto& relay = tunnelPeer("relay", "10.77.0.1");
  auto& db2 = agent("db2");
  relay.route("db2", db2.addr());
  add(rec("db2", "10.77.0.2", "relay"));
  tunnel->routes["10.77.0.2:9443"] = db2.addr();  // would work too, but is not tried
  EXPECT_EQ(about("db2"), "db2");
  EXPECT_EQ(tunnel->dialled, std::vector<std::string>{"10.77.0.1:9443"});
  // The relay is asked for the server by name and finds the address in its own routes, so db2's
  // address plays no part on the console's side.
  EXPECT_EQ(relay.state().targets, std::vector<std::string>{"db2"});
}

// target -> A -> B -> C -> D, with D a tunnel peer: four relays.
TEST_F(ReachTest, ChainOfFourRelays) {
  auto& d = tunnelPeer("d", "10.77.0.4");
  auto& c = agent("c");
  auto& b = agent("b");
  auto& a = agent("a");
  auto& target = agent("target");
  d.route("c", c.addr());
  c.route("b", b.addr());
  b.route("a", a.addr());
  a.route("target", target.addr());
  add(rec("c", "", "d"));
  add(rec("b", "", "c"));
  add(rec("a", "", "b"));
  add(rec("target", "", "a"));
  EXPECT_EQ(about("target"), "target");
  EXPECT_EQ(about("a"), "a");
  for (auto* hop : {&d, &c, &b, &a}) EXPECT_FALSE(hop->state().targets.empty());
}

// With d behind e, target would need five relays, one more than the chain that works above. Each
// level puts "via X: " before the error it got, so the text shows the path followed. Two servers
// naming each other run into the same limit: ping, pong, ping, pong, and the fifth step is
// refused.
TEST_F(ReachTest, RouteFailures) {
  add(rec("d", "10.77.0.4", "e"));  // one relay too many
  add(rec("e", "10.77.0.5"));
  add(rec("c", "", "d"));
  add(rec("b", "", "c"));
  add(rec("a", "", "b"));
  add(rec("target", "", "a"));
  add(rec("ping", "", "pong"));  // naming each other
  add(rec("pong", "", "ping"));
  add(rec("lonely", ""));
  add(rec("lost", "", "ghost"));
  add(rec("dark", "10.77.0.9"));
  struct Case {
    std::string name, err;
  } cases[] = {
      {"target", "via a: via b: via c: via d: relay chain to d is too long"},
      {"ping", "via pong: via ping: via pong: via ping: relay chain to ping is too long"},
      {"lonely", "lonely has no route (no tunnel and no relay)"},
      {"ghost", "ghost is not in this console"},
      {"lost", "via ghost: ghost is not in this console"},
      {"dark", "connect tcp 10.77.0.9:9443: host unreachable"},
  };
  for (const auto& c : cases) {
    auto s = dial(c.name);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().text(), c.err) << c.name;
  }
}

// The order of the dialled addresses is the point: first db2's own tunnel address, which fails at
// once, then the relay's.
TEST_F(ReachTest, FallbackRelayWhenTheTunnelFails) {
  auto& relay = tunnelPeer("relay", "10.77.0.1");
  auto& db2 = agent("db2");
  relay.route("db2", db2.addr());
  add(rec("db2", "10.77.0.2", "", "relay"));  // its tunnel address leads nowhere
  EXPECT_EQ(about("db2"), "db2");
  EXPECT_EQ(tunnel->dialled, (std::vector<std::string>{"10.77.0.2:9443", "10.77.0.1:9443"}));
}

TEST_F(ReachTest, FallbackRelayAfterASilentTunnel) {
  auto& relay = tunnelPeer("relay", "10.77.0.1");
  auto& db2 = agent("db2");
  relay.route("db2", db2.addr());
  add(rec("db2", "10.77.0.2", "", "relay"));
  tunnel->silent.insert("10.77.0.2:9443");
  // The caller allows far more than the tunnel attempt's own limit.
  auto ctx = Context::withTimeout(Context::background(), 30s, io.get_executor());
  // The fake would sleep for an hour, so an answer within the caller's 30 seconds means the tunnel
  // attempt was given up early and time was left for the relay.
  EXPECT_EQ(about("db2", ctx), "db2");
  EXPECT_EQ(relay.state().targets, std::vector<std::string>{"db2"});
}

TEST_F(ReachTest, SilentTunnelWithoutFallbackWaitsForTheCaller) {
  add(rec("db2", "10.77.0.2"));
  tunnel->silent.insert("10.77.0.2:9443");
  // With no fallback relay in the record, this 300 ms deadline is what ends the fake's sleep, and
  // the error keeps its Timeout kind on the way up.
  auto ctx = Context::withTimeout(Context::background(), 300ms, io.get_executor());
  auto s = dial("db2", ctx);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is(ErrKind::Timeout)) << s.error().text();
}

// The relay is itself a tunnel peer without a route, so both attempts fail and both errors are
// joined. The "tunnel: " prefix tells them apart; a server without a fallback reports the bare
// dial error, as "dark" does above.
TEST_F(ReachTest, TunnelAndFallbackBothFail) {
  add(rec("relay", "10.77.0.1"));
  add(rec("db2", "10.77.0.2", "", "relay"));
  auto s = dial("db2");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(),
            "tunnel: connect tcp 10.77.0.2:9443: host unreachable; via relay: connect tcp 10.77.0.1:9443: host unreachable");
}

TEST_F(ReachTest, AddressHeldByAnotherPeerIsNotDialled) {
  // db1 holds 10.77.0.1 in the tunnel; db2's stored advert has the same address.
  tunnelPeer("db1", "10.77.0.1");
  add(rec("db2", "10.77.0.1"));
  reach->setTunnelHolder([](const std::string& ip) -> std::optional<std::string> {
    if (ip == "10.77.0.1") return "db1";
    return std::nullopt;
  });
  auto s = dial("db2");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is(ErrKind::Collision));
  EXPECT_EQ(s.error().text(),
            "tunnel address collision: db2 and db1 both have 10.77.0.1 (regenerate the WireGuard key on one of them)");
  EXPECT_EQ(about("db1"), "db1") << "the holder still answers";
  EXPECT_EQ(tunnel->dialled, std::vector<std::string>{"10.77.0.1:9443"}) << "only db1's dial went out";

  // A fallback relay still carries db2.
  auto& relay = tunnelPeer("relay", "10.77.0.3");
  auto& db2 = agent("db2");
  relay.route("db2", db2.addr());
  add(rec("db2", "10.77.0.1", "", "relay"));
  EXPECT_EQ(about("db2"), "db2");
}

// The relay was reached and said no, so its answer is passed on without the "via relay: " prefix
// that a failure to reach the relay gets.
TEST_F(ReachTest, RelayRefusalComesThroughUnchanged) {
  tunnelPeer("relay", "10.77.0.1");
  add(rec("db2", "", "relay"));  // the relay has no route to db2
  auto s = dial("db2");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "relay refused (HTTP 404): unknown target db2");
}

TEST_F(ReachTest, AuthorityProblems) {
  // Not in the trust store: nothing reaches the agent.
  auto& stranger = agent("stranger", false);
  tunnel->routes["10.77.0.7:9443"] = stranger.addr();
  add(rec("stranger", "10.77.0.7"));
  auto s = connect("stranger");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "unknown peer \"stranger\"");
  // The missing authority is noticed on the console's side, before the agent sees a request.
  EXPECT_EQ(stranger.state().requests, 0);

  // The stored authority is another server's: the agent's certificate fails.
  auto& impostor = agent("impostor", false);
  pki.agent("honest");
  // Stores honest's authority under the name impostor. The agent presents a certificate from its
  // own authority, so the handshake cannot succeed although the name is known.
  ASSERT_TRUE(pki.trust()->AddPeerCA("impostor", pki.agent("honest").caPEM));
  tunnel->routes["10.77.0.8:9443"] = impostor.addr();
  add(rec("impostor", "10.77.0.8"));
  auto t = connect("impostor");
  ASSERT_FALSE(t);
  // rfind with position 0 tests for a prefix. Only the start is compared, since the rest of the
  // text comes from the TLS layer.
  EXPECT_EQ(t.error().text().rfind("tls with impostor: ", 0), 0u) << t.error().text();

  // A relay without a stored authority.
  tunnel->routes["10.77.0.7:9443"] = stranger.addr();
  add(rec("behind", "", "stranger"));
  // Plain dial is enough to fail here, because the console has to complete TLS with the relay
  // before it can ask for the target.
  auto u = dial("behind");
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().text(), "unknown peer \"stranger\"");
}

TEST_F(ReachTest, CallErrorTexts) {
  auto& db1 = tunnelPeer("db1", "10.77.0.1");
  // Replaces the /about handler. Paths are matched by their ending because the agent sees them
  // with the /control/v1/api/v1 prefix.
  db1.api([](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    if (r.path.ends_with("/missing")) {
      w.header().set("Content-Type", "application/json");
      w.writeHeader(404);
      w.write("{\"error\":\"no such backup\"}");
    } else if (r.path.ends_with("/broken")) {
      w.header().set("Content-Type", "text/html");
      w.writeHeader(500);
      w.write("<html><body>oops</body></html>");
    } else if (r.path.ends_with("/odd")) {
      w.writeHeader(502);
      w.write("{\"error\":7}");
    } else if (r.path.ends_with("/garbled")) {
      w.write("{not json");
    } else {
      w.write("{\"ok\":true}");
    }
    co_return;
  });
  // A string under "error" in the reply becomes the message; otherwise the status line does, so
  // {"error":7} with status 502 gives "502 Bad Gateway". The path with a control character fails
  // while the URL is built, so its error has no "db1: " prefix. In the literal, \x01 ends before p
  // because p is not a hex digit.
  struct Case {
    std::string path, err;
  } cases[] = {
      {"/missing", "db1: no such backup"},
      {"/broken", "db1: 500 Internal Server Error"},
      {"/odd", "db1: 502 Bad Gateway"},
      {"/fine", ""},
      {"/bad\x01path", "parse \"https://db1/control/v1/api/v1/bad\x01path\": net/url: invalid control character in URL"},
  };
  for (const auto& c : cases) {
    json::value out;
    auto run = [&]() -> Task<Error> {
      co_return co_await reach->call(Context::background(), "db1", "GET", c.path, std::nullopt, &out);
    };
    Error e = testing::runTask(io, run());
    EXPECT_EQ(e ? e.text() : "", c.err) << c.path;
  }
  json::value out;
  auto garbled = [&]() -> Task<Error> {
    co_return co_await reach->call(Context::background(), "db1", "GET", "/garbled", std::nullopt, &out);
  };
  EXPECT_TRUE(testing::runTask(io, garbled())) << "an undecodable success reply is an error";
  auto ignored = [&]() -> Task<Error> {
    co_return co_await reach->call(Context::background(), "db1", "GET", "/garbled", std::nullopt, nullptr);
  };
  EXPECT_FALSE(testing::runTask(io, ignored())) << "without a reply holder the body is not decoded";
}

TEST_F(ReachTest, CallSendsJson) {
  auto& db1 = tunnelPeer("db1", "10.77.0.1");
  std::string gotType, gotBody, gotMethod, gotHost;
  // The handler fills the locals by reference, which works because it runs while runTask below is
  // driving the shared io context.
  db1.api([&](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    gotType = r.headers.get("Content-Type");
    gotMethod = r.method;
    gotHost = r.headers.get("Host");
    auto b = co_await r.readBody(1 << 20);
    gotBody = b ? *b : "";
    // The text after the object is deliberate: only the first JSON value of a reply is decoded, so
    // the call still succeeds.
    w.write("{\"token\":\"t1\",\"expires_in\":600} trailing");
  });
  json::value out;
  json::value in = {{"role", "replication"}};
  auto run = [&]() -> Task<Error> {
    co_return co_await reach->call(Context::background(), "db1", "POST", "/pairing/token", in, &out);
  };
  Error e = testing::runTask(io, run());
  ASSERT_FALSE(e) << e.text();
  EXPECT_EQ(gotMethod, "POST");
  EXPECT_EQ(gotType, "application/json");
  EXPECT_EQ(gotBody, "{\"role\":\"replication\"}");
  // The Host header carries the server's name and not the loopback or tunnel address behind it.
  EXPECT_EQ(gotHost, "db1");
  EXPECT_EQ(out.at("token").as_string(), "t1");
}

// Counted on both sides: the agent saw one client address, and the tunnel was dialled once for
// three calls.
TEST_F(ReachTest, ConsecutiveCallsShareOneConnection) {
  auto& db1 = tunnelPeer("db1", "10.77.0.1");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(about("db1"), "db1");
  EXPECT_EQ(db1.state().clientAddrs.size(), 1u);
  EXPECT_EQ(tunnel->dialled.size(), 1u);
}

TEST_F(ReachTest, DroppedRequestRetriesGetOnly) {
  auto& db1 = tunnelPeer("db1", "10.77.0.1");
  // Number of requests still to be dropped. Each drop lowers it, so with 1 the first attempt is
  // lost and a second one gets the normal answer.
  auto drops = std::make_shared<int>(0);
  Handler answer = aboutApi("db1");
  // The agent takes the request and closes the connection without an answer.
  db1.api([drops, answer](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    if (*drops > 0) {
      --*drops;
      // Taking the connection away from the server lets the handler close it without any reply
      // being written.
      r.hijack().close();
      co_return;
    }
    co_await answer(w, r);
  });
  // Leaves an open connection behind, so the dropped request below travels on a reused one.
  EXPECT_EQ(about("db1"), "db1");
  auto first = reach->client("db1");
  *drops = 1;
  EXPECT_EQ(about("db1"), "db1") << "the GET is sent again on a new connection";
  EXPECT_NE(reach->client("db1"), first) << "the broken client was forgotten";
  EXPECT_EQ(db1.state().clientAddrs.size(), 2u);

  json::value body = json::object{{"a", 1}};
  auto post = [&]() -> Task<Error> {
    co_return co_await reach->call(Context::background(), "db1", "POST", "/about", body, nullptr);
  };
  ASSERT_FALSE(testing::runTask(io, post()));
  *drops = 1;
  // A POST may have taken effect before the connection broke, so sending it twice could do the
  // work twice; the error goes to the caller instead. Had it been repeated, the single drop would
  // be used up and this call would succeed.
  Error e = testing::runTask(io, post());
  ASSERT_TRUE(e) << "a dropped POST fails once";
  EXPECT_EQ(e.text().rfind("Post \"https://db1/control/v1/api/v1/about\": ", 0), 0u) << e.text();
  EXPECT_FALSE(testing::runTask(io, post())) << "the next POST uses a new client";
}

// Differs from a dropped request: here the connection dies between calls. As a POST is not sent
// again, its success shows that the dead connection was noticed before anything was written to it.
// The agent then counts two client addresses, the old connection and the new one.
TEST_F(ReachTest, ConnectionClosedWhileIdleIsNotReused) {
  auto& db1 = tunnelPeer("db1", "10.77.0.1");
  EXPECT_EQ(about("db1"), "db1");
  auto first = reach->client("db1");
  tunnel->restart();  // closes the pooled connection under the idle client
  json::value body = json::object{{"a", 1}};
  auto post = [&]() -> Task<Error> {
    co_return co_await reach->call(Context::background(), "db1", "POST", "/about", body, nullptr);
  };
  EXPECT_FALSE(testing::runTask(io, post())) << "the closed connection is not handed out";
  EXPECT_EQ(reach->client("db1"), first) << "nothing failed, nothing was forgotten";
  EXPECT_EQ(db1.state().clientAddrs.size(), 2u);
}

// Clients are kept by name and made on first use, even for names that have no record, as here.
// Forgetting a name that has no client does nothing.
TEST_F(ReachTest, ClientCacheAndForget) {
  auto a = reach->client("db1");
  EXPECT_EQ(reach->client("db1"), a);
  EXPECT_NE(reach->client("db2"), a);
  reach->forget("db1");
  reach->forget("never-made");
  EXPECT_NE(reach->client("db1"), a);
}

TEST_F(ReachTest, ClientTlsOffersHttp11) {
  auto& db1 = tunnelPeer("db1", "10.77.0.1");
  (void)db1;
  auto s = connect("db1");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(negotiatedAlpn(*s), "http/1.1");
  s->close();
}

// The server's name becomes the host and the path follows a fixed prefix. Characters not allowed
// in a path are escaped, so a space turns into %20, while valid escapes such as %2F and the query
// stay as they are. An escape that is cut short or not hexadecimal is an error that quotes the bad
// part.
TEST(AgentUrl, Forms) {
  struct Case {
    std::string name, path, url, err;
  } cases[] = {
      {"db1", "/about", "https://db1/control/v1/api/v1/about", ""},
      {"db1", "/peers/db 2/preflight", "https://db1/control/v1/api/v1/peers/db%202/preflight", ""},
      {"db1", "/x?since=1&n=%2F", "https://db1/control/v1/api/v1/x?since=1&n=%2F", ""},
      {"db1", "/a\"b<c>", "https://db1/control/v1/api/v1/a%22b%3Cc%3E", ""},
      {"db1", "/bad%zz", "", "parse \"https://db1/control/v1/api/v1/bad%zz\": invalid URL escape \"%zz\""},
      {"db1", "/cut%2", "", "parse \"https://db1/control/v1/api/v1/cut%2\": invalid URL escape \"%2\""},
      {"db1", "/nl\n", "", "parse \"https://db1/control/v1/api/v1/nl\n\": net/url: invalid control character in URL"},
  };
  for (const auto& c : cases) {
    auto u = agentUrl(c.name, c.path);
    if (c.err.empty()) {
      ASSERT_TRUE(u) << c.path;
      EXPECT_EQ(*u, c.url);
    } else {
      ASSERT_FALSE(u) << c.path;
      EXPECT_EQ(u.error().text(), c.err);
    }
  }
}

// Empty input gives "EOF", input that ends inside a value "unexpected EOF". The error text is
// empty unless the reply is an object with a string under "error"; that empty result is what lets
// a caller fall back to the status line.
TEST(JsonReply, FirstValueAndErrorText) {
  EXPECT_EQ(jsonEncode(*decodeFirstJson("{\"a\":1} {\"b\":2}")), "{\"a\":1}");
  EXPECT_EQ(jsonEncode(*decodeFirstJson(" 42")), "42");
  EXPECT_EQ(decodeFirstJson("").error().text(), "EOF");
  EXPECT_EQ(decodeFirstJson("{\"a\":").error().text(), "unexpected EOF");
  EXPECT_FALSE(decodeFirstJson("<html>"));
  EXPECT_EQ(replyErrorText("{\"error\":\"boom\"}"), "boom");
  EXPECT_EQ(replyErrorText("{\"error\":3}"), "");
  EXPECT_EQ(replyErrorText("<html>"), "");
  EXPECT_EQ(replyErrorText("[1]"), "");
}

}  // namespace
}  // namespace qv::console

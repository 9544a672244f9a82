// Pairing two servers against stand-in agents held in memory.
#include "console/pair_servers.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <algorithm>
#include <boost/json/parse.hpp>
#include <map>

namespace qv::console {
namespace {

using namespace std::chrono_literals;

// What one stand-in agent answers.
struct FakeAgent {
  json::value peers = json::array();
  std::string peersErr;             // non-empty: GET /peers fails with it
  std::string tokenErr;             // POST /pairing/token
  json::value tokenAnswer = json::parse(R"({"token":"CODE","expires_in":"10m0s"})");
  std::string initiateErr;          // POST /pairing/initiate
  int preflightFailures = 0;        // failures before the preflight passes; -1: always
};

// Shared by the test and the running coroutines. calls keeps the requests in the order they were
// made, for tests that check the sequence and not just the outcome.
struct Fleet {
  std::map<std::string, FakeAgent> agents;
  std::vector<std::string> calls;  // "name METHOD path body"
  // Gets one entry for each preflight, telling whether its context carried a deadline.
  std::vector<bool> preflightHadDeadline;
};

// Plays the network and the agents behind it. Arguments come by value because a coroutine may
// outlive the expression that started it, and references could then dangle.
Task<Error> fakeCall(std::shared_ptr<Fleet> fleet, Ctx ctx, std::string name, std::string method, std::string path,
                     std::optional<json::value> in, json::value* out) {
  // The call is recorded before the context is checked, so one made after the deadline would still
  // show up in calls.
  fleet->calls.push_back(name + " " + method + " " + path + (in ? " " + jsonEncode(*in) : ""));
  if (ctx->done()) co_return ctx->err();
  auto it = fleet->agents.find(name);
  if (it == fleet->agents.end()) co_return Error::make(name + " is not in this console");
  FakeAgent& a = it->second;
  // Errors carry the agent's name in front, which is where the "db2: e2" in the expected texts
  // comes from.
  auto failWith = [&](const std::string& text) { return Error::make(name + ": " + text); };
  if (path == "/peers") {
    if (!a.peersErr.empty()) co_return failWith(a.peersErr);
    if (out) *out = a.peers;
  } else if (path == "/pairing/token") {
    if (!a.tokenErr.empty()) co_return failWith(a.tokenErr);
    if (out) *out = a.tokenAnswer;
  } else if (path == "/pairing/initiate") {
    if (!a.initiateErr.empty()) co_return failWith(a.initiateErr);
    if (out) *out = json::parse(R"({"peer_name":"x"})");
  } else if (path.ends_with("/preflight")) {
    fleet->preflightHadDeadline.push_back(ctx->deadline().has_value());
    // A positive count runs down, so 2 gives two failures and then success. At -1 it is never
    // changed and never reaches 0, so the preflight fails for good.
    if (a.preflightFailures != 0) {
      if (a.preflightFailures > 0) --a.preflightFailures;
      co_return failWith("no handshake with the peer yet");
    }
  } else {
    // A path the fake does not know fails, so a request that pairing is not expected to make
    // cannot pass as a success.
    co_return failWith("404 Not Found");
  }
  co_return Error();
}

// The lambda holds its own share of the fleet and is no coroutine itself: it hands everything to
// fakeCall by value, so the task does not depend on the lambda staying alive.
AgentCall callerFor(std::shared_ptr<Fleet> fleet) {
  return [fleet](Ctx c, std::string name, std::string method, std::string path, std::optional<json::value> in,
                 json::value* out) {
    return fakeCall(fleet, std::move(c), std::move(name), std::move(method), std::move(path), std::move(in), out);
  };
}

// A pause of 1 ms lets all 30 attempts fail in a fraction of a second.
TunnelWait quickWait(int attempts = 30) {
  TunnelWait w;
  w.attempts = attempts;
  w.attemptLimit = 2s;
  w.pause = 1ms;
  return w;
}

// Passes the result out through a pointer, so out must live until the coroutine ends. Its frame
// keeps call alive while pairServers uses it.
Task<void> runPair(Ctx ctx, AgentCall call, std::string source, std::string target, TunnelWait wait,
                   PairOutcome* out) {
  *out = co_await pairServers(std::move(ctx), call, std::move(source), std::move(target), wait);
}

// Runs one pairing to its end. run() returns only when no work is left, so out is filled in by
// then and the locals the coroutine points to are still there.
PairOutcome pair(std::shared_ptr<Fleet> fleet, std::string source, std::string target, TunnelWait wait) {
  asio::io_context io;
  PairOutcome out;
  asio::co_spawn(io, runPair(Context::background(), callerFor(fleet), std::move(source), std::move(target), wait, &out),
                 asio::detached);
  io.run();
  return out;
}

std::vector<std::string> texts(const std::vector<msg::M>& steps) {
  std::vector<std::string> out;
  for (const auto& m : steps) out.push_back(m.String());
  return out;
}

// With default agents everything succeeds: no peers yet, a code on request and a passing
// preflight. A test changes only what it is about.
std::shared_ptr<Fleet> twoServers() {
  auto f = std::make_shared<Fleet>();
  f->agents["db1"] = FakeAgent{};
  f->agents["db2"] = FakeAgent{};
  return f;
}

// Ends in an open bracket; each case adds the errors of the two directions, in the order they were
// tried, and closes it.
constexpr const char* kBothWays =
    "the servers could not connect to each other in either direction. At least one of them needs a public address "
    "with UDP 51820 and TCP 9443 open (";

// db1 is the source and db2 the target. First db1 issues a code and db2 connects with it; if that
// fails, the two swap roles. A refused code leaves no step behind, while a failed connection
// leaves a "cannot reach" step, even in the second direction.
TEST(PairServers, StepsAndOutcomes) {
  struct Case {
    std::string what;
    std::function<void(Fleet&)> setup;
    std::vector<std::string> wantSteps;
    std::string wantErr;  // empty: success
  } cases[] = {
      {"first direction works", [](Fleet&) {},
       {"db2 connected to db1 and they exchanged keys", "The tunnel between them is up"}, ""},
      {"already paired: one step, then the tunnel",
       [](Fleet& f) { f.agents["db2"].peers = json::parse(R"([{"name":"db1","role":"replication"}])"); },
       {"db1 and db2 are already paired for replication", "The tunnel between them is up"}, ""},
      {"a console peer of the same name is no replication pairing",
       [](Fleet& f) {
         // Name and role must match in the same entry. Here db1 is only a console peer and the
         // replication entry belongs to db3, so pairing goes ahead.
         f.agents["db2"].peers = json::parse(R"([{"name":"db1","role":"console"},{"name":"db3","role":"replication"}])");
       },
       {"db2 connected to db1 and they exchanged keys", "The tunnel between them is up"}, ""},
      {"source behind NAT: the other way round",
       [](Fleet& f) { f.agents["db2"].initiateErr = "dial 127.0.0.2:9443: connection refused"; },
       {"db2 cannot reach db1 directly (behind NAT or a firewall), trying the other way",
        "db1 connected to db2 and they exchanged keys", "The tunnel between them is up"},
       ""},
      {"source refuses a code: no step for that attempt", [](Fleet& f) { f.agents["db1"].tokenErr = "not allowed"; },
       {"db1 connected to db2 and they exchanged keys", "The tunnel between them is up"}, ""},
      {"an answer without a code counts as a refusal",
       [](Fleet& f) { f.agents["db1"].tokenAnswer = json::parse(R"({"expires_in":"10m0s"})"); },
       {"db1 connected to db2 and they exchanged keys", "The tunnel between them is up"}, ""},
      {"both directions fail at initiate",
       [](Fleet& f) {
         // db2 connects first, with db1's code, so e2 stands before e1 in the message.
         f.agents["db2"].initiateErr = "e2";
         f.agents["db1"].initiateErr = "e1";
       },
       {"db2 cannot reach db1 directly (behind NAT or a firewall), trying the other way",
        "db1 cannot reach db2 directly (behind NAT or a firewall), trying the other way"},
       std::string(kBothWays) + "db2: e2; db1: e1)"},
      {"both refuse codes: no steps, both errors",
       [](Fleet& f) {
         // Codes are asked of db1 first, so t1 comes first. No connection is tried, and the list
         // of steps stays empty.
         f.agents["db1"].tokenErr = "t1";
         f.agents["db2"].tokenErr = "t2";
       },
       {}, std::string(kBothWays) + "db1: t1; db2: t2)"},
      {"one refuses a code, the other cannot connect",
       [](Fleet& f) {
         // Both errors come from db1: it refuses to issue a code, and then fails to connect with
         // the one from db2.
         f.agents["db1"].tokenErr = "t1";
         f.agents["db1"].initiateErr = "e1";
       },
       {"db1 cannot reach db2 directly (behind NAT or a firewall), trying the other way"},
       std::string(kBothWays) + "db1: t1; db1: e1)"},
      {"the target's peer list cannot be read: no steps",
       [](Fleet& f) { f.agents["db2"].peersErr = "502 Bad Gateway"; }, {}, "db2: 502 Bad Gateway"},
      {"a peer list that is not a list", [](Fleet& f) { f.agents["db2"].peers = json::parse(R"({"peers":[]})"); }, {},
       "db2: the peer list is not a list"},
      {"tunnel never comes up", [](Fleet& f) { f.agents["db2"].preflightFailures = -1; },
       {"db2 connected to db1 and they exchanged keys"},
       "paired, but db2 cannot reach db1 through the tunnel yet: db2: no handshake with the peer yet"},
      {"tunnel comes up on the last attempt", [](Fleet& f) { f.agents["db2"].preflightFailures = 29; },
       {"db2 connected to db1 and they exchanged keys", "The tunnel between them is up"}, ""},
  };
  for (const auto& c : cases) {
    // Each case needs a new fleet, because preflightFailures runs down during a pairing.
    auto fleet = twoServers();
    c.setup(*fleet);
    // quickWait allows 30 attempts: with 29 failures the thirtieth still succeeds, while -1 uses
    // them all up and gives the "paired, but" error.
    PairOutcome res = pair(fleet, "db1", "db2", quickWait());
    EXPECT_EQ(texts(res.steps), c.wantSteps) << c.what;
    EXPECT_EQ(res.err.text(), c.wantErr) << c.what;
  }
}

TEST(PairServers, CallsInOrder) {
  auto fleet = twoServers();
  fleet->agents["db2"].initiateErr = "refused";
  fleet->agents["db2"].preflightFailures = 2;
  PairOutcome res = pair(fleet, "db1", "db2", quickWait());
  ASSERT_FALSE(res.err) << res.err.text();
  // Only the target is asked for its peers. After db2 fails to connect, the code comes from db2
  // and db1 uses it. The preflight still asks db2 about db1, whichever side connected, and two
  // failures make three calls.
  std::vector<std::string> want = {
      "db2 GET /peers",
      R"(db1 POST /pairing/token {"role":""})",
      R"(db2 POST /pairing/initiate {"token":"CODE"})",
      R"(db2 POST /pairing/token {"role":""})",
      R"(db1 POST /pairing/initiate {"token":"CODE"})",
      "db2 GET /peers/db1/preflight",
      "db2 GET /peers/db1/preflight",
      "db2 GET /peers/db1/preflight",
  };
  EXPECT_EQ(fleet->calls, want);
  // Each preflight runs under a limit of its own.
  EXPECT_EQ(fleet->preflightHadDeadline, (std::vector<bool>{true, true, true}));
}

TEST(PairServers, AlreadyPairedAsksForNoCode) {
  auto fleet = twoServers();
  fleet->agents["db2"].peers = json::parse(R"([{"name":"db1","role":"replication"}])");
  PairOutcome res = pair(fleet, "db1", "db2", quickWait());
  ASSERT_FALSE(res.err);
  EXPECT_EQ(fleet->calls, (std::vector<std::string>{"db2 GET /peers", "db2 GET /peers/db1/preflight"}));
  ASSERT_EQ(res.steps.size(), 2u);
  // A step travels as its template and its arguments, not as finished text; without arguments, as
  // in the second step, args is left out.
  EXPECT_EQ(jsonEncode(msg::toJson(res.steps[0])),
            R"({"tpl":"{a} and {b} are already paired for replication","args":{"a":"db1","b":"db2"}})");
  EXPECT_EQ(jsonEncode(msg::toJson(res.steps[1])), R"({"tpl":"The tunnel between them is up"})");
}

TEST(PairServers, TunnelWaitStopsAfterItsAttempts) {
  auto fleet = twoServers();
  fleet->agents["db2"].preflightFailures = -1;
  PairOutcome res = pair(fleet, "db1", "db2", quickWait(5));
  EXPECT_TRUE(res.err);
  // The peer list and the two pairing requests are in calls as well, so only the preflights are
  // counted.
  long preflights = std::count_if(fleet->calls.begin(), fleet->calls.end(),
                                  [](const std::string& c) { return c.ends_with("/preflight"); });
  EXPECT_EQ(preflights, 5);
}

TEST(PairServers, NamesAreOnePathSegment) {
  auto fleet = std::make_shared<Fleet>();
  fleet->agents["a/b?x"] = FakeAgent{};
  fleet->agents["db2"] = FakeAgent{};
  // Being paired already leads straight to the preflight, the request that has the peer's name in
  // its path.
  fleet->agents["db2"].peers = json::parse(R"([{"name":"a/b?x","role":"replication"}])");
  PairOutcome res = pair(fleet, "a/b?x", "db2", quickWait());
  ASSERT_FALSE(res.err);
  // The slash and the question mark are escaped; left bare, they would split the path or start a
  // query. Looking up the agent and comparing peer names use the plain name.
  EXPECT_EQ(fleet->calls.back(), "db2 GET /peers/a%2Fb%3Fx/preflight");
}

// Like runPair, but for the tunnel wait alone; err and steps belong to the test and must outlive
// io.run().
Task<void> runWait(Ctx ctx, AgentCall call, TunnelWait wait, Error* out, std::vector<msg::M>* steps) {
  *out = co_await waitTunnel(std::move(ctx), call, "db1", "db2", steps, wait);
}

TEST(PairServers, DeadlineDuringThePauseEndsTheWait) {
  auto fleet = twoServers();
  fleet->agents["db2"].preflightFailures = -1;
  asio::io_context io;
  // The deadline's timer runs on the same io_context as the wait, so run() serves both.
  auto ctx = Context::withTimeout(Context::background(), 50ms, io.get_executor());
  TunnelWait wait;  // the pause of a second outlasts the deadline
  Error err;
  std::vector<msg::M> steps;
  asio::co_spawn(io, runWait(ctx, callerFor(fleet), wait, &err, &steps), asio::detached);
  io.run();
  // The result is the context's timeout and not the last preflight failure, so callers can tell a
  // deadline from a tunnel that stays down.
  EXPECT_TRUE(err.is(ErrKind::Timeout)) << err.text();
  EXPECT_TRUE(steps.empty());
  // The first preflight fails at once, and the deadline at 50 ms falls into the pause after it, so
  // there is no second call.
  EXPECT_EQ(fleet->calls.size(), 1u);
}

TEST(PairServers, NextPageAndPlainTokens) {
  // The page is served under the target's name, with the source named in the part after the #.
  EXPECT_EQ(pairNextPage("db1", "db2"), "/s/db2/#/setup/db1/3");
  // Letters, digits, "-", "_" and "=" pass, which covers URL-safe base64 with padding. Spaces,
  // line breaks and characters with a meaning to a shell are refused, even a line break at the
  // very end.
  struct Case {
    std::string token;
    bool plain;
  } cases[] = {
      {"eyJ2IjoxLCJhZGRyIjoiMTI3LjAuMC4yOjk0NDMifQ", true},
      {"ab-_cd==", true},
      {"", false},
      {"abc; rm -rf /", false},
      {"abc$(id)", false},
      {"abc\n", false},
      {"a b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPlainToken(c.token), c.plain) << c.token;
}

}  // namespace
}  // namespace qv::console

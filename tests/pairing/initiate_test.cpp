// The pairing exchange against an in-process agent on 127.0.0.1.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <filesystem>

#include "base/json.h"
#include "net/http_server.h"
#include "pairing/pairing.h"
#include "pairing/token.h"
#include "tlsutil/keypair.h"
#include "tlsutil/pem.h"
#include "tlsutil/tls_config.h"
#include "transport/advert_json.h"
#include "transport/keys.h"
#include "tunnel/wireguard_transport.h"

namespace qv::pairing {

namespace {

// The script for the test's server: a test sets it before an exchange, and answer() reads it while
// serving. No lock is needed, because both sides of the exchange run on the one io_context that
// initiate() drives from the test thread. lastRequest keeps the latest JSON object received and is
// not cleared between exchanges.
struct Agent {
  int status = 200;
  std::string body;  // the answer; empty: a good one is built
  std::chrono::seconds delay{0};  // before the answer head
  json::object lastRequest;
};

// Sets up both ends of a pairing: a console Manager with its own CA, trust store and WireGuard
// transport, and an HTTPS server acting as the agent with a separate CA. All files live in a
// temporary directory that goes away with the test.
class InitiateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qvpairXXXXXX";
    dir_ = mkdtemp(tmpl);
    auto ca = tlsutil::EnsureCA(dir_ + "/console-ca");
    ASSERT_TRUE(ca);
    consoleCA_.emplace(std::move(*ca));
    auto leaf = consoleCA_->EnsureLeafCerts();
    ASSERT_TRUE(leaf);
    auto trust = tlsutil::NewTrustStore(*consoleCA_, dir_ + "/peers");
    ASSERT_TRUE(trust);
    trust_ = *trust;
    tunnel::WireGuardConfig wg;
    wg.PrivateKeyPath = dir_ + "/wireguard.key";
    wg.Netstack = true;
    auto tr = tunnel::NewWireGuard(wg);
    ASSERT_TRUE(tr) << tr.error().text();
    tr_ = std::move(*tr);
    manager_ = std::make_unique<Manager>("console-test", "", *consoleCA_, trust_, *leaf, tr_.get());

    // The agent: its own CA and a pairing certificate whose fingerprint goes into codes.
    auto agentCA = tlsutil::EnsureCA(dir_ + "/agent-ca");
    ASSERT_TRUE(agentCA);
    agentCA_.emplace(std::move(*agentCA));
    auto leafCert = agentCA_->IssueCert("db1 pairing", {"db1"}, {"127.0.0.1"}, true, false);
    ASSERT_TRUE(leafCert);
    // An Error converts to true when it holds a failure, so ASSERT_FALSE means the write
    // succeeded.
    ASSERT_FALSE(writeFile(dir_ + "/pair.crt", leafCert->certPEM));
    ASSERT_FALSE(writeFile(dir_ + "/pair.key", leafCert->keyPEM));
    // The pin covers the pairing certificate itself, not the CA that issued it; the CA's own
    // fingerprint is compared separately in the success test.
    fingerprint_ = *tlsutil::FingerprintPEM(leafCert->certPEM);
    auto ctx = tlsutil::WebServerTLS(dir_ + "/pair.crt", dir_ + "/pair.key");
    ASSERT_TRUE(ctx) << ctx.error().text();
    HttpServerOptions so;
    so.tls = *ctx;
    so.handler = [this](ResponseWriter& w, HttpRequest& r) -> Task<void> { co_await answer(w, r); };
    server_ = std::make_shared<HttpServer>(io_.get_executor(), so);
    // Port 0 lets the system choose a free port, which makeCode reads back from the server.
    ASSERT_FALSE(server_->listen("127.0.0.1:0"));
    // Only queued here: the server makes progress while initiate() runs the io_context.
    asio::co_spawn(io_, serveLoop(), asio::detached);
  }
  void TearDown() override {
    io_.stop();
    std::filesystem::remove_all(dir_);
  }
  static Error writeFile(const std::string& p, const std::string& data) {
    FILE* f = fopen(p.c_str(), "w");
    if (!f) return Error::make("open");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return Error();
  }
  Task<void> serveLoop() { co_await server_->serve(); }
  Task<void> answer(ResponseWriter& w, HttpRequest& r) {
    auto body = co_await r.readBody(1 << 20);
    // A body that could not be read becomes an empty string, which fails to parse and leaves
    // lastRequest as it was.
    auto v = jsonParse(body.value_or(""));
    if (v && v->is_object()) agent_.lastRequest = v->get_object();
    // Sleeps before the header is written, so the console is kept waiting for the answer's head
    // and not just its body.
    if (agent_.delay.count() > 0) co_await sleepCtx(r.ctx, agent_.delay);
    w.writeHeader(agent_.status);
    // A scripted body is sent as it is, with the scripted status. Otherwise a complete answer is
    // built below, with a newly generated WireGuard key each time.
    if (!agent_.body.empty()) {
      w.write(agent_.body);
      co_return;
    }
    auto key = transport::GeneratePrivateKey();
    transport::Advert ad;
    ad.Mode = "wireguard";
    ad.TunnelIP = "10.77.9.9";
    ad.WGPublicKey = key->PublicKey().String();
    ad.WGPort = 51820;
    ad.ControlPort = 9443;
    json::object o;
    o["responder_name"] = "db1";
    o["responder_ca_pem"] = agentCA_->certPEM();
    o["responder_transport"] = transport::advertToJson(ad);
    o["role"] = "console";
    w.write(jsonEncode(o));
  }
  std::string makeCode(std::string fp = "", std::string name = "") {
    Token t;
    t.Name = name;
    t.Version = 1;
    t.Addr = "127.0.0.1:" + std::to_string(server_->localEndpoint().port());
    t.LeafFP = fp.empty() ? fingerprint_ : fp;
    t.Secret = "the-secret";
    t.Expires = std::time(nullptr) + 600;
    t.Role = "console";
    return EncodeToken(t);
  }
  // Runs one exchange to its end on the calling thread. The coroutine refers to this function's
  // locals, so the loop must not leave before out is set; nothing is awaited after that
  // assignment, so the coroutine is then done with them. The 10 seconds bound a single wait and
  // not the exchange, as the loop simply goes round again.
  Result<PairResult> initiate(const std::string& code, bool withTransport) {
    std::optional<Result<PairResult>> out;
    auto task = [&]() -> Task<void> {
      out = co_await manager_->InitiateWith(Context::background(), code, nullptr, withTransport, "");
    };
    asio::co_spawn(io_, task(), asio::detached);
    while (!out) io_.run_one_for(std::chrono::seconds(10));
    return std::move(*out);
  }

  asio::io_context io_;
  std::string dir_, fingerprint_;
  std::optional<tlsutil::CA> consoleCA_, agentCA_;
  std::shared_ptr<tlsutil::TrustStore> trust_;
  // Declared before manager_, which holds a raw pointer to it, so that the transport is destroyed
  // after the manager.
  std::unique_ptr<tunnel::WireGuardTransport> tr_;
  std::unique_ptr<Manager> manager_;
  std::shared_ptr<HttpServer> server_;
  Agent agent_;
};

std::string lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which a plain char can hold, hence
  // the cast to unsigned char.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TEST_F(InitiateFixture, SuccessStoresTheAuthorityAndThePeer) {
  // The code carries the fingerprint in lower case, so the comparison with the certificate must
  // not depend on letter case.
  auto r = initiate(makeCode(lower(fingerprint_)), true);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->PeerName, "db1");
  EXPECT_EQ(r->Role, "console");
  ASSERT_TRUE(r->PeerTransport);
  EXPECT_EQ(r->PeerCAFingerprint, *tlsutil::FingerprintPEM(agentCA_->certPEM()));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/peers/db1.ca.crt"));
  EXPECT_TRUE(tr_->PeerIP("db1").has_value()) << "installed as a tunnel peer";
  const auto& req = agent_.lastRequest;
  EXPECT_EQ(req.at("secret").as_string(), "the-secret");
  EXPECT_EQ(req.at("initiator_name").as_string(), "console-test");
  EXPECT_EQ(req.at("initiator_addr").as_string(), "");
  EXPECT_TRUE(req.contains("initiator_transport"));
}

TEST_F(InitiateFixture, WithoutTheTunnelNothingIsInstalled) {
  auto r = initiate(makeCode(), false);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->PeerTransport.has_value()) << "returned, but neither checked nor installed";
  // The code and the answer are the same as in a tunnel pairing; the false flag alone keeps the
  // peer out of the transport and the console's own advert out of the request.
  EXPECT_FALSE(tr_->PeerIP("db1").has_value());
  EXPECT_FALSE(agent_.lastRequest.contains("initiator_transport"));
}

TEST_F(InitiateFixture, FailuresSayWhatWentWrong) {
  std::string wrongFP = "00:" + fingerprint_.substr(3);
  auto r = initiate(makeCode(wrongFP), true);
  ASSERT_FALSE(r);
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix.
  EXPECT_EQ(r.error().text().rfind("pairing request failed: ", 0), 0u) << r.error().text();
  EXPECT_NE(r.error().text().find("server cert fingerprint mismatch: expected " + wrongFP + ", got " + fingerprint_ +
                                  " (possible MITM)"),
            std::string::npos)
      << r.error().text();
  // This has to stay the first exchange of the test, since a later one that reaches the agent
  // would fill lastRequest.
  EXPECT_TRUE(agent_.lastRequest.empty()) << "nothing is sent to an agent that fails the pin";

  // An empty err stands for a check of the prefix alone, as the JSON parser's own wording follows
  // it. The cases also fix that 201 counts as a rejection although it is a 2xx status, and that a
  // quoted body is cut at 4096 bytes: of 5000 characters, 904 are dropped.
  struct Case {
    int status;
    std::string body;
    std::string err;
  } cases[] = {
      {201, "made", "pairing rejected (HTTP 201): made"},
      {403, R"({"error":"wrong secret"})", R"(pairing rejected (HTTP 403): {"error":"wrong secret"})"},
      {403, std::string(5000, 'x'), "pairing rejected (HTTP 403): " + std::string(4096, 'x')},
      {200, R"({"responder_name":"db1"})", "responder returned incomplete data"},
      {200, "not json", ""},
  };
  for (const auto& c : cases) {
    agent_.status = c.status;
    agent_.body = c.body;
    auto res = initiate(makeCode(), true);
    ASSERT_FALSE(res);
    if (c.err.empty()) {
      EXPECT_EQ(res.error().text().rfind("invalid responder response: ", 0), 0u) << res.error().text();
    } else {
      EXPECT_EQ(res.error().text(), c.err);
    }
  }
  agent_.status = 200;
  // The authority "x" is not empty, so it passes as complete data, yet it is no certificate. With
  // the tunnel the missing transport is reported first; without it the exchange gets as far as
  // storing the authority and fails there.
  agent_.body = R"({"responder_name":"db1","responder_ca_pem":")" + std::string("x") + R"("})";
  auto noTransport = initiate(makeCode(), true);
  ASSERT_FALSE(noTransport);
  EXPECT_EQ(noTransport.error().text(), "responder did not send transport details (older agent?)");
  auto badCA = initiate(makeCode(), false);
  ASSERT_FALSE(badCA);
  EXPECT_EQ(badCA.error().text().rfind("store responder CA: ", 0), 0u) << badCA.error().text();
  // The text cannot be decoded as a token, so this fails before there is an address to connect to.
  auto badCode = initiate("not a code!", true);
  ASSERT_FALSE(badCode);
  EXPECT_EQ(badCode.error().text().rfind("decode token: invalid token encoding: ", 0), 0u);
}

TEST_F(InitiateFixture, RefusedPeerLeavesNothingBehind) {
  std::vector<std::string> asked;
  manager_->setPeerCheck([&](const PeerFacts& f) {
    // Notes what each call was given, with "-" for a missing advert. The list grows over both
    // exchanges, so the comparisons below also prove that the check runs exactly once per
    // exchange.
    asked.push_back(f.peerName + " " + (f.advert ? f.advert->TunnelIP : "-"));
    // Any error returned from the check ends the exchange before anything is stored, and its text
    // reaches the caller without a prefix.
    return Error::make("taken", ErrKind::Collision);
  });
  auto r = initiate(makeCode(), true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "taken");
  EXPECT_TRUE(r.error().is(ErrKind::Collision)) << "the kind reaches the caller";
  EXPECT_EQ(asked, std::vector<std::string>{"db1 10.77.9.9"});
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/peers/db1.ca.crt")) << "no authority stored";
  EXPECT_FALSE(tr_->PeerIP("db1").has_value()) << "no peer installed";

  // Without the tunnel there is no advert to check, but the name is asked about all the same.
  auto relayed = initiate(makeCode(), false);
  ASSERT_FALSE(relayed);
  EXPECT_EQ(asked, (std::vector<std::string>{"db1 10.77.9.9", "db1 -"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/peers/db1.ca.crt")) << "no authority stored";
}

// The answer's name picks the stored server that the exchange replaces: an
// agent that answers under another name than its code's, or under a name
// that is no server name, stores nothing.
TEST_F(InitiateFixture, TheAnswerMustCarryTheCodesName) {
  // An empty codeName leaves only the validity rule to apply. That rule matters because the name
  // becomes part of a file name, as in peers/db1.ca.crt: "../db1" would lead out of the peers
  // directory.
  struct Case {
    std::string codeName, answerName, err;
  } cases[] = {
      {"newbie", "db1", R"(the server answered as "db1", but the code is for "newbie")"},
      {"", "DB1", R"(responder name "DB1" is not a valid server name)"},
      {"", "../db1", R"(responder name "../db1" is not a valid server name)"},
      {"", "<b>db1</b>", R"(responder name "<b>db1</b>" is not a valid server name)"},
  };
  for (const auto& c : cases) {
    json::object o;
    o["responder_name"] = c.answerName;
    o["responder_ca_pem"] = agentCA_->certPEM();
    agent_.body = jsonEncode(o);
    // The answer carries no transport details, yet the tunnel run must report the name as well, so
    // the name has to be checked before the transport is missed.
    for (bool tunnel : {true, false}) {
      auto r = initiate(makeCode("", c.codeName), tunnel);
      ASSERT_FALSE(r) << c.answerName;
      EXPECT_EQ(r.error().text(), c.err);
      EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/peers") || !std::filesystem::exists(dir_ + "/peers"))
          << "no authority stored for " << c.answerName;
    }
  }
  // With no scripted body the agent goes back to its complete answer as "db1", which matches the
  // code's name this time.
  agent_.body.clear();
  auto same = initiate(makeCode("", "db1"), true);
  ASSERT_TRUE(same) << same.error().text();
  EXPECT_EQ(same->PeerName, "db1");
}

// The exchange has 30 seconds in all; no shorter limit for the answer's head
// may apply under it (an agent that finishes after the console gave up has
// spent its code).
TEST_F(InitiateFixture, SlowAgentGetsTheWholeExchangeLimit) {
  // Three seconds short of the limit, which leaves room for the handshake and the request. The
  // delay passes in real time, so this test takes at least 27 seconds.
  agent_.delay = std::chrono::seconds(27);
  auto r = initiate(makeCode(), true);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->PeerName, "db1");
}

TEST(Pairing, OverridesGetTheDefaultPort) {
  EXPECT_EQ(withDefaultPort("192.0.2.7"), "192.0.2.7:9443");
  // A bare IPv6 address is full of colons, so its last group must not be taken for a port; it gets
  // brackets before the port is added. The single colon in "db1:7000" does mark a port, which is
  // kept.
  EXPECT_EQ(withDefaultPort("fd00::5"), "[fd00::5]:9443");
  EXPECT_EQ(withDefaultPort("[fd00::5]"), "[fd00::5]:9443");
  EXPECT_EQ(withDefaultPort("db1:7000"), "db1:7000");
}

}  // namespace qv::pairing

// Mutual TLS between the console's client settings and a stand-in agent's
// control server, over real loopback TCP connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "helpers.h"
#include "tlsutil/trust.h"

namespace qv::tlsutil {
namespace {

using namespace testing;

struct Side {
  bool ok = false;
  std::string error;
};

struct Outcome {
  Side client, server;
  long clientVerify = X509_V_OK;  // the client's verdict on the server certificate
  long serverVerify = X509_V_OK;  // the server's verdict on the client certificate
  std::string peerSubjectSeenByServer;
  std::string alpn;
  int version = 0;
};

std::string drainErrors() {
  std::string out;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    out += std::string(out.empty() ? "" : "; ") + buf;
  }
  return out;
}

void limitWait(int fd) {
  timeval tv{10, 0};  // only keeps a broken test from hanging
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// One connection on 127.0.0.1: the server accepts, sends "ok" and waits for
// the client's "bye"; the client connects, reads "ok" and answers.
Outcome handshake(SSL_CTX* serverCtx, SSL_CTX* clientCtx, const std::function<bool(SSL*)>& prepareClient) {
  ::signal(SIGPIPE, SIG_IGN);
  Outcome out;
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(lfd, 1) != 0 ||
      ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(lfd);
    out.client.error = "cannot listen on loopback";
    return out;
  }

  std::thread server([&] {
    int fd = ::accept(lfd, nullptr, nullptr);
    if (fd < 0) return;
    limitWait(fd);
    SSL* ssl = SSL_new(serverCtx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      if (X509* peer = SSL_get0_peer_certificate(ssl)) {
        char name[256];
        X509_NAME_oneline(X509_get_subject_name(peer), name, sizeof name);
        out.peerSubjectSeenByServer = name;
      }
      char buf[3] = {};
      out.server.ok = SSL_write(ssl, "ok", 2) == 2 && SSL_read(ssl, buf, 3) == 3 && std::string(buf, 3) == "bye";
    }
    out.serverVerify = SSL_get_verify_result(ssl);
    out.server.error = drainErrors();
    SSL_free(ssl);
    ::close(fd);
  });

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  limitWait(fd);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    SSL* ssl = SSL_new(clientCtx);
    SSL_set_fd(ssl, fd);
    if (prepareClient(ssl) && SSL_connect(ssl) == 1) {
      out.version = SSL_version(ssl);
      const unsigned char* proto = nullptr;
      unsigned protoLen = 0;
      SSL_get0_alpn_selected(ssl, &proto, &protoLen);
      out.alpn.assign(reinterpret_cast<const char*>(proto), protoLen);
      char buf[2] = {};
      out.client.ok = SSL_read(ssl, buf, 2) == 2 && std::string(buf, 2) == "ok" && SSL_write(ssl, "bye", 3) == 3;
    }
    out.clientVerify = SSL_get_verify_result(ssl);
    out.client.error = drainErrors();
    SSL_free(ssl);
  }
  ::close(fd);
  server.join();
  ::close(lfd);
  return out;
}

// A stand-in agent: its own CA, a control certificate issued by it, and a
// trust store that may hold the console's CA.
struct Agent {
  std::optional<CA> ca;
  std::shared_ptr<TrustStore> trust;
  std::string certPath, keyPath;
};

class MutualTLS : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = EnsureCA(tmp / "console/ca");
    ASSERT_TRUE(c) << c.error().text();
    consoleCA.emplace(std::move(*c));
    auto leaf = consoleCA->EnsureLeafCerts();
    ASSERT_TRUE(leaf) << leaf.error().text();
    paths = *leaf;
    auto t = NewTrustStore(*consoleCA, tmp / "console/peers");
    ASSERT_TRUE(t) << t.error().text();
    trust = *t;

    agentA = makeAgent("a", {"quorvantis-control"}, true);
    agentB = makeAgent("b", {"quorvantis-control"}, true);
    ASSERT_TRUE(trust->AddPeerCA("db1", agentA.ca->certPEM()));
    ASSERT_TRUE(trust->AddPeerCA("db2", agentB.ca->certPEM()));
  }

  Agent makeAgent(const std::string& name, const std::vector<std::string>& dnsNames, bool trustsConsole) {
    Agent a;
    const std::string dir = tmp / ("agent-" + name);
    auto ca = EnsureCA(dir + "/ca");
    EXPECT_TRUE(ca) << ca.error().text();
    a.ca.emplace(std::move(*ca));
    auto issued = a.ca->IssueCert("quorvantis control", dnsNames, {}, true, true);
    EXPECT_TRUE(issued) << issued.error().text();
    a.certPath = dir + "/control.crt";
    a.keyPath = dir + "/control.key";
    spit(a.certPath, issued->certPEM);
    spit(a.keyPath, issued->keyPEM);
    auto t = NewTrustStore(*a.ca, dir + "/peers");
    EXPECT_TRUE(t) << t.error().text();
    a.trust = *t;
    if (trustsConsole) {
      EXPECT_TRUE(a.trust->AddPeerCA("console", consoleCA->certPEM()));
    }
    return a;
  }

  std::shared_ptr<SSL_CTX> serverOf(const Agent& a) {
    auto ctx = a.trust->ControlServerTLS(a.certPath, a.keyPath);
    EXPECT_TRUE(ctx) << ctx.error().text();
    return ctx.value_or(nullptr);
  }

  Outcome connect(const Agent& agent, const std::string& peerName, const std::string& clientCert = "",
                  const std::string& clientKey = "") {
    auto tls = trust->ClientTLSConfig(clientCert.empty() ? paths.ControlCert : clientCert,
                                      clientKey.empty() ? paths.ControlKey : clientKey, peerName);
    EXPECT_TRUE(tls) << tls.error().text();
    if (!tls) return {};
    auto server = serverOf(agent);
    return handshake(server.get(), tls->ctx.get(), [&](SSL* ssl) { return tls->apply(ssl); });
  }

  TempDir tmp;
  std::optional<CA> consoleCA;
  LeafPaths paths;
  std::shared_ptr<TrustStore> trust;
  Agent agentA, agentB;
};

TEST_F(MutualTLS, SucceedsWithTheAgentsOwnName) {
  auto out = connect(agentA, "db1");
  EXPECT_TRUE(out.client.ok) << out.client.error;
  EXPECT_TRUE(out.server.ok) << out.server.error;
  EXPECT_EQ(out.clientVerify, X509_V_OK);
  EXPECT_EQ(out.serverVerify, X509_V_OK);
  EXPECT_EQ(out.version, TLS1_3_VERSION);
  EXPECT_EQ(out.peerSubjectSeenByServer, "/O=quorvantis/CN=quorvantis control");
}

TEST_F(MutualTLS, FailsWhenTheNameBelongsToAnotherAgent) {
  auto out = connect(agentA, "db2");
  EXPECT_FALSE(out.client.ok);
  EXPECT_FALSE(out.server.ok);
  EXPECT_EQ(out.clientVerify, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY) << out.client.error;
}

TEST_F(MutualTLS, RefusesAnUnknownName) {
  auto tls = trust->ClientTLSConfig(paths.ControlCert, paths.ControlKey, "db9");
  ASSERT_FALSE(tls);
  EXPECT_EQ(tls.error().text(), "unknown peer \"db9\"");
}

TEST_F(MutualTLS, WithoutANameEveryKnownAgentIsTrusted) {
  for (const Agent* agent : {&agentA, &agentB}) {
    auto out = connect(*agent, "");
    EXPECT_TRUE(out.client.ok) << out.client.error;
    EXPECT_TRUE(out.server.ok) << out.server.error;
  }
}

TEST_F(MutualTLS, AgentCertificateMustCarryTheControlName) {
  Agent wrong = makeAgent("wrong", {"localhost"}, true);
  ASSERT_TRUE(trust->AddPeerCA("db3", wrong.ca->certPEM()));
  auto out = connect(wrong, "db3");
  EXPECT_FALSE(out.client.ok);
  EXPECT_EQ(out.clientVerify, X509_V_ERR_HOSTNAME_MISMATCH) << out.client.error;
}

TEST_F(MutualTLS, AgentThatDoesNotTrustTheConsoleRefusesIt) {
  Agent stranger = makeAgent("stranger", {"quorvantis-control"}, false);
  ASSERT_TRUE(trust->AddPeerCA("db4", stranger.ca->certPEM()));
  auto out = connect(stranger, "db4");
  EXPECT_EQ(out.clientVerify, X509_V_OK) << "the console accepted the agent";
  EXPECT_EQ(out.serverVerify, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY) << out.server.error;
  EXPECT_FALSE(out.server.ok);
  EXPECT_FALSE(out.client.ok);
}

TEST_F(MutualTLS, ClientCertificateMustAllowClientAuthentication) {
  // The web certificate is for servers only.
  auto out = connect(agentA, "db1", paths.WebCert, paths.WebKey);
  EXPECT_EQ(out.serverVerify, X509_V_ERR_INVALID_PURPOSE) << out.server.error;
  EXPECT_FALSE(out.server.ok);
  EXPECT_FALSE(out.client.ok);
}

TEST_F(MutualTLS, RefusesServersBelowTls13) {
  auto tls = trust->ClientTLSConfig(paths.ControlCert, paths.ControlKey, "db1");
  ASSERT_TRUE(tls);
  auto server = serverOf(agentA);
  SSL_CTX_set_min_proto_version(server.get(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(server.get(), TLS1_2_VERSION);
  auto out = handshake(server.get(), tls->ctx.get(), [&](SSL* ssl) { return tls->apply(ssl); });
  EXPECT_FALSE(out.client.ok);
  EXPECT_FALSE(out.server.ok);
}

TEST(WebServerTLS, ServesBrowsersFromTls12WithTheWebCertificate) {
  TempDir tmp;
  auto ca = EnsureCA(tmp / "ca");
  ASSERT_TRUE(ca);
  auto paths = ca->EnsureLeafCerts();
  ASSERT_TRUE(paths);
  auto server = WebServerTLS(paths->WebCert, paths->WebKey);
  ASSERT_TRUE(server) << server.error().text();

  struct Case {
    const char* host;
    bool isIP;
  } cases[] = {{"localhost", false}, {"127.0.0.1", true}, {"::1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    // A browser-like client that stops at TLS 1.2 and offers ALPN.
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> client(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    SSL_CTX_set_max_proto_version(client.get(), TLS1_2_VERSION);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(client.get()), ca->cert().get());
    SSL_CTX_set_verify(client.get(), SSL_VERIFY_PEER, nullptr);
    static const unsigned char alpn[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(client.get(), alpn, sizeof alpn);
    auto out = handshake(server->get(), client.get(), [&](SSL* ssl) {
      X509_VERIFY_PARAM* p = SSL_get0_param(ssl);
      return c.isIP ? X509_VERIFY_PARAM_set1_ip_asc(p, c.host) == 1 : SSL_set1_host(ssl, c.host) == 1;
    });
    EXPECT_TRUE(out.client.ok) << out.client.error;
    EXPECT_TRUE(out.server.ok) << out.server.error;
    EXPECT_EQ(out.version, TLS1_2_VERSION);
    EXPECT_EQ(out.alpn, "http/1.1");
  }

  auto bad = WebServerTLS(paths->WebCert, tmp / "missing.key");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("load keypair: open ")) << bad.error().text();
}

}  // namespace
}  // namespace qv::tlsutil

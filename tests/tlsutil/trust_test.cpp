#include "tlsutil/trust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <thread>

#include "helpers.h"
#include "tlsutil/pem.h"
#include "base/quote.h"

namespace qv::tlsutil {
namespace {

using namespace testing;

class Trust : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = EnsureCA(tmp / "ca");
    ASSERT_TRUE(r) << r.error().text();
    ca.emplace(std::move(*r));
    auto leaf = ca->EnsureLeafCerts();
    ASSERT_TRUE(leaf) << leaf.error().text();
    paths = *leaf;
    for (const char* name : {"agent1", "agent2"}) {
      auto other = EnsureCA(tmp / name);
      ASSERT_TRUE(other) << other.error().text();
      agentCAs.push_back(other->certPEM());
    }
  }
  std::string peersDir() const { return tmp / "peers"; }

  TempDir tmp;
  std::optional<CA> ca;
  LeafPaths paths;
  std::vector<std::string> agentCAs;
};

TEST_F(Trust, NewStoreMakesThePeersDirectory) {
  auto store = NewTrustStore(*ca, tmp / "deep/peers");
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_EQ(modeOf(tmp / "deep/peers"), 0755u);
  EXPECT_TRUE((*store)->PeerNames().empty());

  spit(tmp / "file", "x");
  auto bad = NewTrustStore(*ca, tmp / "file/peers");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("mkdir peers dir: mkdir " + (tmp / "file") + ": ")) << bad.error().text();
}

TEST_F(Trust, LoadFollowsTheNamingRules) {
  std::filesystem::create_directories(peersDir() + "/old.crt");
  spit(peersDir() + "/db1.ca.crt", agentCAs[0]);
  spit(peersDir() + "/db2.crt", agentCAs[1]);
  spit(peersDir() + "/.ca.crt", agentCAs[0]);
  spit(peersDir() + "/notes.pem", "not even a certificate");
  spit(peersDir() + "/README", "nor this");

  auto store = NewTrustStore(*ca, peersDir());
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_EQ((*store)->PeerNames(), (std::vector<std::string>{".ca.crt", "db1", "db2.crt"}));
  EXPECT_EQ(X509_cmp((*store)->PeerCA("db1").get(), (*store)->PeerCA(".ca.crt").get()), 0);
  EXPECT_EQ((*store)->PeerCA("db2"), nullptr);
}

TEST_F(Trust, ABrokenPeerFileStopsTheLoad) {
  std::filesystem::create_directories(peersDir());
  spit(peersDir() + "/db1.ca.crt", agentCAs[0]);
  spit(peersDir() + "/db3.ca.crt", slurp(tmp / "ca/ca.key") + agentCAs[1]);  // first block is a key
  auto store = NewTrustStore(*ca, peersDir());
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().text(), "load peers: read peer cert \"db3.ca.crt\": no CERTIFICATE PEM block in " +
                                      quote(peersDir() + "/db3.ca.crt"));
}

TEST_F(Trust, AddPeerCAStoresTheBytesUnchangedAndReplacesEarlierOnes) {
  auto store = NewTrustStore(*ca, peersDir());
  ASSERT_TRUE(store);
  const std::string first = "agent says hello\n" + agentCAs[0];
  ASSERT_TRUE((*store)->AddPeerCA("db1", first));
  EXPECT_EQ(slurp(peersDir() + "/db1.ca.crt"), first);
  EXPECT_EQ(modeOf(peersDir() + "/db1.ca.crt"), 0644u);

  ASSERT_TRUE((*store)->AddPeerCA("db1", agentCAs[1]));
  EXPECT_EQ(slurp(peersDir() + "/db1.ca.crt"), agentCAs[1]);
  EXPECT_EQ(X509_cmp((*store)->PeerCA("db1").get(), parseCertBytes(agentCAs[1]).value().get()), 0);
  EXPECT_EQ(countTempFiles(peersDir()), 0);

  // A later start finds the same table.
  auto again = NewTrustStore(*ca, peersDir());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ((*again)->PeerNames(), std::vector<std::string>{"db1"});
  EXPECT_EQ(X509_cmp((*again)->PeerCA("db1").get(), (*store)->PeerCA("db1").get()), 0);
}

TEST_F(Trust, AddPeerCARefusesBadNamesAndNonCertificatesWithoutWriting) {
  auto store = NewTrustStore(*ca, peersDir());
  ASSERT_TRUE(store);
  struct Case {
    std::string name, pem, error;
  } cases[] = {
      {"../db1", agentCAs[0], "invalid peer name \"../db1\""},
      {"a/b", agentCAs[0], "invalid peer name \"a/b\""},
      {"a\\b", agentCAs[0], "invalid peer name \"a\\\\b\""},
      {std::string("db1\0x", 5), agentCAs[0], "invalid peer name \"db1\\x00x\""},
      {"", agentCAs[0], "invalid peer name \"\""},
      {"db1", "", "parse peer CA: no CERTIFICATE PEM block"},
      {"db1", "hello", "parse peer CA: no CERTIFICATE PEM block"},
      {"db1", slurp(tmp / "ca/ca.key") + agentCAs[0], "parse peer CA: no CERTIFICATE PEM block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = (*store)->AddPeerCA(c.name, c.pem);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
  }
  auto broken = (*store)->AddPeerCA("db1", "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().text().starts_with("parse peer CA: x509: malformed certificate")) << broken.error().text();

  EXPECT_TRUE(std::filesystem::is_empty(peersDir()));
  EXPECT_TRUE((*store)->PeerNames().empty());
  EXPECT_TRUE(NewTrustStore(*ca, peersDir())) << "the next start is not stopped";
}

TEST_F(Trust, AddPeerCAReportsAFailedWrite) {
  auto store = NewTrustStore(*ca, peersDir());
  ASSERT_TRUE(store);
  std::filesystem::create_directories(peersDir() + "/db1.ca.crt/inside");
  auto r = (*store)->AddPeerCA("db1", agentCAs[0]);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("persist peer CA: rename: ")) << r.error().text();
  EXPECT_EQ((*store)->PeerCA("db1"), nullptr);
}

TEST_F(Trust, ClientConfigPicksRootsByPeerName) {
  auto store = NewTrustStore(*ca, peersDir());
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->AddPeerCA("db1", agentCAs[0]));
  ASSERT_TRUE((*store)->AddPeerCA("db2", agentCAs[1]));

  auto roots = [](const ClientTLS& tls) {
    return sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(tls.ctx.get())));
  };
  auto one = (*store)->ClientTLSConfig(paths.ControlCert, paths.ControlKey, "db1");
  ASSERT_TRUE(one) << one.error().text();
  EXPECT_EQ(one->serverName, "quorvantis-control");
  EXPECT_EQ(roots(*one), 1);
  EXPECT_EQ(SSL_CTX_get_min_proto_version(one->ctx.get()), TLS1_3_VERSION);

  auto all = (*store)->ClientTLSConfig(paths.ControlCert, paths.ControlKey, "");
  ASSERT_TRUE(all) << all.error().text();
  EXPECT_EQ(roots(*all), 3) << "own CA and both peers";

  auto unknown = (*store)->ClientTLSConfig(paths.ControlCert, paths.ControlKey, "db9");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "unknown peer \"db9\"");

  auto missing = (*store)->ClientTLSConfig(tmp / "nope.crt", paths.ControlKey, "db1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text().rfind("load control keypair: open " + (tmp / "nope.crt") + ": ", 0), 0u)
      << missing.error().text();

  auto mismatch = (*store)->ClientTLSConfig(paths.ControlCert, paths.WebKey, "db1");
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().text(), "load control keypair: tls: private key does not match public key");
}

TEST_F(Trust, ReadersAndAWriterShareTheStore) {
  auto store = NewTrustStore(*ca, peersDir());
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->AddPeerCA("db0", agentCAs[0]));
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        if (!(*store)->ClientTLSConfig(paths.ControlCert, paths.ControlKey, "db0")) ++failures;
        (*store)->PeerNames();
      }
    });
  for (int i = 1; i <= 20; ++i) ASSERT_TRUE((*store)->AddPeerCA("db" + std::to_string(i), agentCAs[i % 2]));
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ((*store)->PeerNames().size(), 21u);
}

}  // namespace
}  // namespace qv::tlsutil

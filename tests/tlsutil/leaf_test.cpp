#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "helpers.h"
#include "tlsutil/ca.h"

namespace qv::tlsutil {
namespace {

using namespace testing;

constexpr long kFiveMinutes = 5 * 60;
constexpr long kHour = 3600;

class LeafCerts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = EnsureCA(tmp / "ca");
    ASSERT_TRUE(r) << r.error().text();
    ca.emplace(std::move(*r));
  }
  std::string caFile() const { return tmp / "ca/ca.crt"; }
  std::string x509Text(const std::string& path) {
    auto r = openssl({"x509", "-in", path, "-noout", "-text"});
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }
  bool verifies(const std::string& path, const std::string& purpose) {
    auto r = openssl({"verify", "-CAfile", caFile(), "-purpose", purpose, path});
    return r.status == 0 && r.output == path + ": OK\n";
  }

  TempDir tmp;
  std::optional<CA> ca;
};

TEST_F(LeafCerts, PathsLieInTheCADirectory) {
  auto p = ca->LeafPaths();
  EXPECT_EQ(p.WebCert, tmp / "ca/web.crt");
  EXPECT_EQ(p.WebKey, tmp / "ca/web.key");
  EXPECT_EQ(p.ControlCert, tmp / "ca/control.crt");
  EXPECT_EQ(p.ControlKey, tmp / "ca/control.key");
}

TEST_F(LeafCerts, WebPairHasTheWebProfile) {
  const std::time_t before = std::time(nullptr);
  auto paths = ca->EnsureLeafCerts();
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(paths) << paths.error().text();
  EXPECT_EQ(modeOf(paths->WebCert), 0644u);
  EXPECT_EQ(modeOf(paths->WebKey), 0600u);
  EXPECT_TRUE(slurp(paths->WebKey).starts_with("-----BEGIN PRIVATE KEY-----\n"));

  const std::string t = x509Text(paths->WebCert);
  EXPECT_NE(t.find("Subject: O = quorvantis, CN = quorvantis web UI\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Issuer: O = quorvantis, CN = quorvantis CA\n"), std::string::npos) << t;
  EXPECT_NE(t.find("ASN1 OID: prime256v1"), std::string::npos);
  EXPECT_NE(t.find("Signature Algorithm: ecdsa-with-SHA256"), std::string::npos);
  auto ku = extension(t, "X509v3 Key Usage");
  EXPECT_TRUE(ku.present && ku.critical);
  EXPECT_EQ(ku.value, "Digital Signature, Key Encipherment");
  EXPECT_EQ(extension(t, "X509v3 Extended Key Usage").value, "TLS Web Server Authentication");
  EXPECT_EQ(extension(t, "X509v3 Subject Alternative Name").value,
            "DNS:localhost, IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1");
  EXPECT_FALSE(extension(t, "X509v3 Basic Constraints").present);

  auto v = validityOf(paths->WebCert);
  EXPECT_GE(v.notBefore, before - kFiveMinutes - 1);
  EXPECT_LE(v.notBefore, after - kFiveMinutes + 1);
  EXPECT_EQ(v.notAfter - v.notBefore, 17520 * kHour + kFiveMinutes);

  EXPECT_TRUE(verifies(paths->WebCert, "sslserver"));
  EXPECT_FALSE(verifies(paths->WebCert, "sslclient"));
  auto certPub = openssl({"x509", "-in", paths->WebCert, "-noout", "-pubkey"});
  EXPECT_EQ(certPub.output, openssl({"pkey", "-in", paths->WebKey, "-pubout"}).output);
}

TEST_F(LeafCerts, ControlPairHasTheControlProfile) {
  auto paths = ca->EnsureLeafCerts();
  ASSERT_TRUE(paths) << paths.error().text();
  EXPECT_EQ(modeOf(paths->ControlCert), 0644u);
  EXPECT_EQ(modeOf(paths->ControlKey), 0600u);

  const std::string t = x509Text(paths->ControlCert);
  EXPECT_NE(t.find("Subject: O = quorvantis, CN = quorvantis control\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Issuer: O = quorvantis, CN = quorvantis CA\n"), std::string::npos) << t;
  auto ku = extension(t, "X509v3 Key Usage");
  EXPECT_TRUE(ku.present && ku.critical);
  EXPECT_EQ(ku.value, "Digital Signature, Key Encipherment");
  EXPECT_EQ(extension(t, "X509v3 Extended Key Usage").value,
            "TLS Web Server Authentication, TLS Web Client Authentication");
  EXPECT_EQ(extension(t, "X509v3 Subject Alternative Name").value, "DNS:quorvantis-control");
  EXPECT_FALSE(extension(t, "X509v3 Basic Constraints").present);
  auto v = validityOf(paths->ControlCert);
  EXPECT_EQ(v.notAfter - v.notBefore, 17520 * kHour + kFiveMinutes);

  EXPECT_TRUE(verifies(paths->ControlCert, "sslserver"));
  EXPECT_TRUE(verifies(paths->ControlCert, "sslclient"));
  auto name = openssl({"verify", "-CAfile", caFile(), "-verify_hostname", "quorvantis-control", paths->ControlCert});
  EXPECT_EQ(name.status, 0) << name.output;
}

TEST_F(LeafCerts, ExtraHostsJoinTheWebCertificateByKind) {
  auto paths = ca->EnsureLeafCerts({"db.example.net", "10.0.0.5", "fe80::1", "::ffff:192.0.2.1"});
  ASSERT_TRUE(paths) << paths.error().text();
  EXPECT_EQ(extension(x509Text(paths->WebCert), "X509v3 Subject Alternative Name").value,
            "DNS:localhost, DNS:db.example.net, IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1, "
            "IP Address:10.0.0.5, IP Address:FE80:0:0:0:0:0:0:1, IP Address:192.0.2.1");
  // Extra hosts never reach the control certificate.
  EXPECT_EQ(extension(x509Text(paths->ControlCert), "X509v3 Subject Alternative Name").value,
            "DNS:quorvantis-control");
}

TEST_F(LeafCerts, ExistingPairsAreUsedAsTheyAre) {
  auto paths = ca->EnsureLeafCerts();
  ASSERT_TRUE(paths);
  const std::string files[] = {paths->WebCert, paths->WebKey, paths->ControlCert, paths->ControlKey};
  std::vector<std::string> before;
  for (const auto& f : files) before.push_back(slurp(f));

  ASSERT_TRUE(ca->EnsureLeafCerts({"other.example"}));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(slurp(files[i]), before[i]) << files[i];

  // Not examined either: an expired certificate or a stranger's file stays.
  spit(paths->WebCert, "anything at all\n");
  ASSERT_TRUE(ca->EnsureLeafCerts());
  EXPECT_EQ(slurp(paths->WebCert), "anything at all\n");
}

TEST_F(LeafCerts, APairWithAMissingFileIsIssuedAgainWhole) {
  auto paths = ca->EnsureLeafCerts();
  ASSERT_TRUE(paths);
  const std::string webCert = slurp(paths->WebCert), webKey = slurp(paths->WebKey);
  const std::string controlCert = slurp(paths->ControlCert), controlKey = slurp(paths->ControlKey);

  std::filesystem::remove(paths->ControlKey);
  ASSERT_TRUE(ca->EnsureLeafCerts());
  EXPECT_NE(slurp(paths->ControlCert), controlCert);
  EXPECT_NE(slurp(paths->ControlKey), controlKey);
  EXPECT_EQ(slurp(paths->WebCert), webCert);
  EXPECT_EQ(slurp(paths->WebKey), webKey);
  EXPECT_TRUE(verifies(paths->ControlCert, "sslclient"));

  // A key file left with a wide mode is narrowed when the pair is written again.
  std::filesystem::remove(paths->WebCert);
  ::chmod(paths->WebKey.c_str(), 0644);
  ASSERT_TRUE(ca->EnsureLeafCerts());
  EXPECT_NE(slurp(paths->WebKey), webKey);
  EXPECT_EQ(modeOf(paths->WebKey), 0600u);
}

TEST_F(LeafCerts, WriteFailuresNameThePair) {
  auto paths = ca->LeafPaths();
  std::filesystem::create_directories(paths.WebKey + "/blocked");
  auto r = ca->EnsureLeafCerts();
  ASSERT_FALSE(r);
  // Each file is replaced whole, so the write fails at the rename onto it.
  EXPECT_TRUE(r.error().text().starts_with("write web key: rename: rename ")) << r.error().text();
  EXPECT_TRUE(r.error().text().ends_with(" " + paths.WebKey + ": is a directory")) << r.error().text();
  EXPECT_FALSE(std::filesystem::exists(paths.ControlCert)) << "processing stops at the first failure";

  std::filesystem::remove_all(paths.WebKey);
  std::filesystem::create_directories(paths.ControlCert + "/blocked");
  r = ca->EnsureLeafCerts();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("write control cert: rename: rename ")) << r.error().text();
  EXPECT_TRUE(r.error().text().ends_with(" " + paths.ControlCert + ": is a directory")) << r.error().text();
}

TEST_F(LeafCerts, IssueCertWritesNothingAndChecksAddresses) {
  auto issued = ca->IssueCert("agent control", {"quorvantis-control"}, {"192.0.2.9"}, false, true);
  ASSERT_TRUE(issued) << issued.error().text();
  EXPECT_TRUE(issued->certPEM.starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_TRUE(issued->keyPEM.starts_with("-----BEGIN PRIVATE KEY-----\n"));
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp / "ca")) ++files;
  EXPECT_EQ(files, 2u) << "only ca.crt and ca.key";

  spit(tmp / "issued.crt", issued->certPEM);
  const std::string t = x509Text(tmp / "issued.crt");
  EXPECT_EQ(extension(t, "X509v3 Extended Key Usage").value, "TLS Web Client Authentication");
  EXPECT_EQ(extension(t, "X509v3 Subject Alternative Name").value,
            "DNS:quorvantis-control, IP Address:192.0.2.9");

  auto bad = ca->IssueCert("x", {}, {"not-an-ip"}, true, false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "create leaf cert: invalid IP address \"not-an-ip\"");
}

}  // namespace
}  // namespace qv::tlsutil

#include "tlsutil/ca.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "helpers.h"
#include "tlsutil/pem.h"
#include "base/quote.h"

namespace qv::tlsutil {
namespace {

using namespace testing;

constexpr long kFiveMinutes = 5 * 60;
constexpr long kHour = 3600;

TEST(EnsureCA, MakesASelfSignedCAWithTheCAProfile) {
  TempDir tmp;
  const std::string dir = tmp / "state/ca";
  const std::time_t before = std::time(nullptr);
  auto ca = EnsureCA(dir);
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(ca) << ca.error().text();

  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(tmp / "state"), 0700u);
  EXPECT_EQ(modeOf(dir + "/ca.crt"), 0644u);
  EXPECT_EQ(modeOf(dir + "/ca.key"), 0600u);
  EXPECT_EQ(countTempFiles(dir), 0);
  EXPECT_TRUE(slurp(dir + "/ca.key").starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_TRUE(slurp(dir + "/ca.crt").starts_with("-----BEGIN CERTIFICATE-----\n"));

  auto text = openssl({"x509", "-in", dir + "/ca.crt", "-noout", "-text"});
  ASSERT_EQ(text.status, 0) << text.output;
  const std::string& t = text.output;
  EXPECT_NE(t.find("Subject: O = quorvantis, CN = quorvantis CA\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Issuer: O = quorvantis, CN = quorvantis CA\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Signature Algorithm: ecdsa-with-SHA256"), std::string::npos);
  EXPECT_NE(t.find("ASN1 OID: prime256v1"), std::string::npos);

  auto ku = extension(t, "X509v3 Key Usage");
  EXPECT_TRUE(ku.present && ku.critical);
  EXPECT_EQ(ku.value, "Certificate Sign, CRL Sign");
  auto bc = extension(t, "X509v3 Basic Constraints");
  EXPECT_TRUE(bc.present && bc.critical);
  EXPECT_EQ(bc.value, "CA:TRUE, pathlen:0");
  EXPECT_FALSE(extension(t, "X509v3 Extended Key Usage").present);
  EXPECT_FALSE(extension(t, "X509v3 Subject Alternative Name").present);

  auto v = validityOf(dir + "/ca.crt");
  EXPECT_GE(v.notBefore, before - kFiveMinutes - 1);
  EXPECT_LE(v.notBefore, after - kFiveMinutes + 1);
  EXPECT_EQ(v.notAfter - v.notBefore, 87600 * kHour + kFiveMinutes);

  auto verify = openssl({"verify", "-CAfile", dir + "/ca.crt", dir + "/ca.crt"});
  EXPECT_EQ(verify.status, 0) << verify.output;

  // The key belongs to the certificate.
  auto certPub = openssl({"x509", "-in", dir + "/ca.crt", "-noout", "-pubkey"});
  auto keyPub = openssl({"pkey", "-in", dir + "/ca.key", "-pubout"});
  EXPECT_EQ(certPub.output, keyPub.output);
}

TEST(EnsureCA, SerialsAreRandomAndBelow2To128) {
  TempDir tmp;
  std::set<std::string> serials;
  for (int i = 0; i < 4; ++i) {
    const std::string dir = tmp / ("ca" + std::to_string(i));
    ASSERT_TRUE(EnsureCA(dir));
    auto r = openssl({"x509", "-in", dir + "/ca.crt", "-noout", "-serial"});
    ASSERT_EQ(r.status, 0);
    std::string hex = r.output.substr(r.output.find('=') + 1);
    hex.pop_back();  // line break
    EXPECT_LE(hex.size(), 32u) << hex;
    serials.insert(hex);
  }
  EXPECT_EQ(serials.size(), 4u);
}

TEST(EnsureCA, LoadsAnExistingCAUnchanged) {
  TempDir tmp;
  auto first = EnsureCA(tmp / "ca");
  ASSERT_TRUE(first);
  const std::string certBefore = slurp(tmp / "ca/ca.crt");
  const std::string keyBefore = slurp(tmp / "ca/ca.key");
  auto second = EnsureCA(tmp / "ca");
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(second->certDER(), first->certDER());
  EXPECT_EQ(EVP_PKEY_eq(second->key().get(), first->key().get()), 1);
  EXPECT_EQ(slurp(tmp / "ca/ca.crt"), certBefore);
  EXPECT_EQ(slurp(tmp / "ca/ca.key"), keyBefore);
  EXPECT_EQ(second->dir(), tmp / "ca");
}

TEST(EnsureCA, AMissingKeyMakesANewCAThatReplacesBothFiles) {
  TempDir tmp;
  auto first = EnsureCA(tmp / "ca");
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->EnsureLeafCerts());
  const std::string webBefore = slurp(tmp / "ca/web.crt");
  std::filesystem::remove(tmp / "ca/ca.key");

  auto second = EnsureCA(tmp / "ca");
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_NE(second->certDER(), first->certDER());
  EXPECT_TRUE(std::filesystem::exists(tmp / "ca/ca.key"));
  EXPECT_EQ(slurp(tmp / "ca/ca.crt"), second->certPEM());

  // The leaf files stay, and no longer chain to the new CA.
  ASSERT_TRUE(second->EnsureLeafCerts());
  EXPECT_EQ(slurp(tmp / "ca/web.crt"), webBefore);
  EXPECT_NE(openssl({"verify", "-CAfile", tmp / "ca/ca.crt", tmp / "ca/web.crt"}).status, 0);
}

TEST(EnsureCA, ReportsBrokenFilesWithTheirContext) {
  TempDir tmp;
  const std::string dir = tmp / "ca";
  ASSERT_TRUE(EnsureCA(dir));
  const std::string goodCert = slurp(dir + "/ca.crt");
  const std::string goodKey = slurp(dir + "/ca.key");
  const std::string certPath = dir + "/ca.crt", keyPath = dir + "/ca.key";

  const std::string rsaKey = tmp / "rsa.key";
  ASSERT_EQ(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", rsaKey}).status, 0);

  struct Case {
    const char* name;
    std::string cert, key;
    std::string error;  // the whole text, or a prefix when it ends in "*"
  } cases[] = {
      {"key without PEM block", goodCert, "garbage\n", "load ca key: no PEM block in " + quote(keyPath)},
      {"RSA key", goodCert, slurp(rsaKey), "load ca key: key in " + quote(keyPath) + " is not ECDSA"},
      {"certificate file holding a key", goodKey, goodKey, "load ca cert: no CERTIFICATE PEM block in " + quote(certPath)},
      {"empty certificate file", "", goodKey, "load ca cert: no CERTIFICATE PEM block in " + quote(certPath)},
      {"broken certificate", "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n", goodKey,
       "load ca cert: x509: malformed certificate*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spit(certPath, c.cert);
    spit(keyPath, c.key);
    auto ca = EnsureCA(dir);
    ASSERT_FALSE(ca);
    if (c.error.ends_with("*"))
      EXPECT_TRUE(ca.error().text().starts_with(c.error.substr(0, c.error.size() - 1))) << ca.error().text();
    else
      EXPECT_EQ(ca.error().text(), c.error);
    EXPECT_EQ(slurp(keyPath), c.key) << "nothing is replaced";
  }
}

TEST(EnsureCA, ReportsADirectoryThatCannotBeMade) {
  TempDir tmp;
  spit(tmp / "file", "x");
  auto ca = EnsureCA(tmp / "file/ca");
  ASSERT_FALSE(ca);
  EXPECT_EQ(ca.error().text().rfind("mkdir " + quote(tmp / "file/ca") + ": mkdir " + (tmp / "file") + ": ", 0),
            0u)
      << ca.error().text();
}

}  // namespace
}  // namespace qv::tlsutil

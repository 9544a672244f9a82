#include "tlsutil/pem.h"

#include <gtest/gtest.h>

#include <cctype>

#include "helpers.h"
#include "tlsutil/ca.h"
#include "base/quote.h"

namespace qv::tlsutil {
namespace {

using testing::openssl;
using testing::slurp;
using testing::spit;
using testing::TempDir;

TEST(ColonHex, UpperCasePairsJoinedByColons) {
  const uint8_t bytes[] = {0x0A, 0xFF, 0x00, 0x5c};
  EXPECT_EQ(colonHex(bytes), "0A:FF:00:5C");
  EXPECT_EQ(colonHex({}), "");
}

TEST(Fingerprint, MatchesTheOpensslToolAndHasTheFixedForm) {
  TempDir tmp;
  auto ca = EnsureCA(tmp / "ca");
  ASSERT_TRUE(ca) << ca.error().text();
  const std::string pem = slurp(tmp / "ca/ca.crt");

  auto fp = FingerprintPEM(pem);
  ASSERT_TRUE(fp) << fp.error().text();
  EXPECT_EQ(fp->size(), 95u);
  for (char c : *fp) EXPECT_TRUE(c == ':' || std::isdigit(c) || (c >= 'A' && c <= 'F')) << *fp;

  auto tool = openssl({"x509", "-in", tmp / "ca/ca.crt", "-noout", "-fingerprint", "-sha256"});
  ASSERT_EQ(tool.status, 0) << tool.output;
  EXPECT_EQ(tool.output, "sha256 Fingerprint=" + *fp + "\n");
  EXPECT_EQ(FingerprintDER(ca->certDER()), *fp);

  // Only the first block counts; text around it is fine.
  EXPECT_EQ(*FingerprintPEM("comment\n" + pem + slurp(tmp / "ca/ca.key")), *fp);
}

TEST(Fingerprint, NeedsACertificateInTheFirstBlock) {
  TempDir tmp;
  ASSERT_TRUE(EnsureCA(tmp / "ca"));
  const std::string cert = slurp(tmp / "ca/ca.crt");
  const std::string key = slurp(tmp / "ca/ca.key");
  for (const std::string& input : {std::string(), std::string("not pem"), key, key + cert,
                                   std::string("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")}) {
    SCOPED_TRACE(input);
    auto fp = FingerprintPEM(input);
    ASSERT_FALSE(fp);
    if (input.find("AAAA") == std::string::npos) EXPECT_EQ(fp.error().text(), "no CERTIFICATE PEM block");
    else EXPECT_TRUE(fp.error().text().starts_with("x509: malformed certificate")) << fp.error().text();
  }
}

TEST(ReadCertPEM, TakesOnlyTheFirstBlock) {
  TempDir tmp;
  auto a = EnsureCA(tmp / "a");
  auto b = EnsureCA(tmp / "b");
  ASSERT_TRUE(a && b);
  const std::string both = tmp / "both.crt";
  spit(both, a->certPEM() + b->certPEM());
  auto cert = readCertPEM(both);
  ASSERT_TRUE(cert) << cert.error().text();
  EXPECT_EQ(X509_cmp(cert->get(), a->cert().get()), 0);

  const std::string keyFirst = tmp / "keyfirst.crt";
  spit(keyFirst, slurp(tmp / "a/ca.key") + a->certPEM());
  EXPECT_EQ(readCertPEM(keyFirst).error().text(), "no CERTIFICATE PEM block in " + quote(keyFirst));

  auto missing = readCertPEM(tmp / "missing.crt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ErrKind::NotFound));
}

TEST(ReadKeyPEM, AcceptsOnlyPkcs8EcdsaKeys) {
  TempDir tmp;
  const std::string rsa = tmp / "rsa.key", sec1 = tmp / "sec1.key", ed = tmp / "ed.key", empty = tmp / "empty.key";
  ASSERT_EQ(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", rsa}).status, 0);
  ASSERT_EQ(openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", sec1}).status, 0);
  ASSERT_EQ(openssl({"genpkey", "-algorithm", "ED25519", "-out", ed}).status, 0);
  spit(empty, "no pem here\n");
  ASSERT_TRUE(slurp(rsa).starts_with("-----BEGIN PRIVATE KEY-----"));
  ASSERT_TRUE(slurp(sec1).starts_with("-----BEGIN EC PRIVATE KEY-----"));

  EXPECT_EQ(readKeyPEM(rsa).error().text(), "key in " + quote(rsa) + " is not ECDSA");
  EXPECT_EQ(readKeyPEM(ed).error().text(), "key in " + quote(ed) + " is not ECDSA");
  EXPECT_EQ(readKeyPEM(empty).error().text(), "no PEM block in " + quote(empty));
  auto s = readKeyPEM(sec1);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().text().starts_with("x509: failed to parse private key")) << s.error().text();

  // The same EC key converted to PKCS#8 loads.
  const std::string p8 = tmp / "p8.key";
  ASSERT_EQ(openssl({"pkcs8", "-topk8", "-nocrypt", "-in", sec1, "-out", p8}).status, 0);
  auto k = readKeyPEM(p8);
  ASSERT_TRUE(k) << k.error().text();
  EXPECT_TRUE(EVP_PKEY_is_a(k->get(), "EC"));
}

TEST(Quote, EscapesLikeAnErrorMessageShould) {
  EXPECT_EQ(quote("db1"), "\"db1\"");
  EXPECT_EQ(quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quote(std::string("a\nb\0c", 5)), "\"a\\nb\\x00c\"");
  EXPECT_EQ(quote("\xff"), "\"\\xff\"");
  EXPECT_EQ(quote("zażółć"), "\"zażółć\"");
}

}  // namespace
}  // namespace qv::tlsutil

/*
 * Loads or creates the certificate authority kept as two files in one directory. EnsureCA decides
 * between the two; generation makes a key, a serial and a certificate and writes both files before
 * it returns. CA objects share ownership of their certificate and key, so copies refer to the same
 * OpenSSL objects.
 */
#include "tlsutil/ca.h"

#include "tlsutil/cert_builder.h"
#include "tlsutil/files.h"
#include "tlsutil/pem.h"
#include "base/quote.h"

namespace qv::tlsutil {

namespace {

constexpr std::chrono::hours kCALifetime{87600};  // 3650 days

std::string caCertPath(const std::string& dir) { return dir + "/ca.crt"; }
std::string caKeyPath(const std::string& dir) { return dir + "/ca.key"; }

Result<CA> loadCA(const std::string& dir) {
  auto cert = readCertPEM(caCertPath(dir));
  if (!cert) return fail(Error::wrap("load ca cert", cert.error()));
  auto key = readKeyPEM(caKeyPath(dir));
  if (!key) return fail(Error::wrap("load ca key", key.error()));
  return CA(dir, std::move(*cert), std::move(*key));
}

Result<CA> generateCA(const std::string& dir) {
  auto key = generateP256Key();
  if (!key) return fail(Error::wrap("generate ca key", key.error()));
  auto serial = randomSerial();
  if (!serial) return fail(serial.error());

  CertProfile profile;
  profile.commonName = "quorvantis CA";
  profile.isCA = true;
  profile.keyUsage = {KeyUsage::CertSign, KeyUsage::CrlSign};
  profile.lifetime = kCALifetime;
  // With no issuer certificate and its own key as the signing key, the CA is self-signed.
  auto built = buildCertificate(profile, key->get(), nullptr, key->get(), serial->get());
  if (!built) return fail(Error::wrap("create ca cert", built.error()));

  auto der = certDER(built->get());
  // Parsed back from the very bytes to be written, so an unreadable certificate is caught before
  // either file is touched.
  auto cert = parseCertDER(der);
  if (!cert) return fail(Error::wrap("parse ca cert", cert.error()));

  if (auto r = writeCertPEM(caCertPath(dir), der); !r) return fail(r.error());
  if (auto r = writeKeyPEM(caKeyPath(dir), key->get()); !r) return fail(r.error());
  return CA(dir, std::move(*cert), sharePKey(std::move(*key)));
}

}  // namespace

CA::CA(std::string dir, std::shared_ptr<X509> cert, std::shared_ptr<EVP_PKEY> key)
    : dir_(std::move(dir)), cert_(std::move(cert)), key_(std::move(key)) {}

std::vector<uint8_t> CA::certDER() const { return tlsutil::certDER(cert_.get()); }

std::string CA::certPEM() const { return tlsutil::certPEM(cert_.get()); }

Result<CA> EnsureCA(const std::string& dir) {
  if (auto r = mkdirAll(dir, 0700); !r) return fail(Error::wrap("mkdir " + quote(dir), r.error()));
  // Two existing files that fail to load give an error and are not replaced; generation runs only
  // when at least one is missing.
  if (fileExists(caCertPath(dir)) && fileExists(caKeyPath(dir))) return loadCA(dir);
  return generateCA(dir);
}

}  // namespace qv::tlsutil

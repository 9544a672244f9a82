/*
 * Issues end-entity certificates signed by the CA and keeps two pairs on disk, one for the web UI
 * and one for control. IssueCert works in memory only, writePair stores the result, and
 * EnsureLeafCerts decides when either is needed. That decision rests on file existence alone: a
 * pair with one file missing is issued again, and a complete pair is kept as it is, so new extra
 * hosts take effect only once a web file is gone.
 */
#include <openssl/crypto.h>

#include "tlsutil/ca.h"
#include "tlsutil/cert_builder.h"
#include "tlsutil/files.h"
#include "tlsutil/pem.h"
#include "base/quote.h"

namespace qv::tlsutil {

namespace {

constexpr std::chrono::hours kLeafLifetime{17520};  // 730 days

// Writes a pair, certificate first, each file replaced whole (a temporary
// file flushed and renamed): a crash leaves either file complete or absent,
// and an absent one makes the next start issue the pair again. A key written
// in place could be left empty beside its certificate and would never be
// replaced. The key always ends up with mode 0600.
Result<void> writePair(const IssuedCert& issued, const std::string& certPath, const std::string& keyPath,
                       std::string_view what) {
  if (auto r = atomicWrite(certPath, issued.certPEM, 0644); !r)
    return fail(Error::wrap("write " + std::string(what) + " cert", r.error()));
  if (auto r = atomicWrite(keyPath, issued.keyPEM, 0600); !r)
    return fail(Error::wrap("write " + std::string(what) + " key", r.error()));
  return {};
}

}  // namespace

// Fills a profile and has buildCertificate sign it with the CA's key. The returned keyPEM is the
// unencrypted private key, which the caller has to wipe after use, as EnsureLeafCerts does.
Result<IssuedCert> CA::IssueCert(std::string_view commonName, const std::vector<std::string>& dnsNames,
                                 const std::vector<std::string>& ipAddresses, bool serverAuth,
                                 bool clientAuth) const {
  auto key = generateP256Key();
  if (!key) return fail(Error::wrap("generate leaf key", key.error()));
  auto serial = randomSerial();
  if (!serial) return fail(serial.error());

  CertProfile profile;
  profile.commonName = std::string(commonName);
  profile.keyUsage = {KeyUsage::DigitalSignature, KeyUsage::KeyEncipherment};
  // With both flags false the list stays empty and buildCertificate omits the extension.
  if (serverAuth) profile.extKeyUsage.push_back(NID_server_auth);
  if (clientAuth) profile.extKeyUsage.push_back(NID_client_auth);
  profile.dnsNames = dnsNames;
  // One literal that does not parse ends the whole call before anything is signed.
  for (const auto& ip : ipAddresses) {
    auto bytes = ipAddressBytes(ip);
    if (!bytes) return fail(Error::wrap("create leaf cert", Error::make("invalid IP address " + quote(ip))));
    profile.ipAddresses.push_back(std::move(*bytes));
  }
  profile.lifetime = kLeafLifetime;

  // cert_ supplies the issuer name and key identifier while key_ makes the signature, so the two
  // must belong together for the leaf to verify against cert_.
  auto cert = buildCertificate(profile, key->get(), cert_.get(), key_.get(), serial->get());
  if (!cert) return fail(Error::wrap("create leaf cert", cert.error()));
  auto keyPEM = privateKeyPEM(key->get());
  if (!keyPEM) return fail(Error::wrap("marshal leaf key", keyPEM.error()));
  return IssuedCert{tlsutil::certPEM(cert->get()), std::move(*keyPEM)};
}

LeafPaths CA::LeafPaths() const {
  return {dir_ + "/web.crt", dir_ + "/web.key", dir_ + "/control.crt", dir_ + "/control.key"};
}

Result<LeafPaths> CA::EnsureLeafCerts(const std::vector<std::string>& extraHosts) const {
  // Inside the class LeafPaths names the member function and hides the type, hence auto.
  const auto paths = LeafPaths();

  if (!fileExists(paths.WebCert) || !fileExists(paths.WebKey)) {
    std::vector<std::string> dns{"localhost"};
    std::vector<std::string> ips{"127.0.0.1", "::1"};
    for (const auto& h : extraHosts) (ipAddressBytes(h) ? ips : dns).push_back(h);
    auto issued = IssueCert("quorvantis web UI", dns, ips, true, false);
    if (!issued) return fail(Error::wrap("issue web cert", issued.error()));
    // The result is held until the key text is wiped, so a failed write clears it too.
    auto r = writePair(*issued, paths.WebCert, paths.WebKey, "web");
    OPENSSL_cleanse(issued->keyPEM.data(), issued->keyPEM.size());
    if (!r) return fail(r.error());
  }

  if (!fileExists(paths.ControlCert) || !fileExists(paths.ControlKey)) {
    // Carries both usages, so the one certificate passes the purpose checks set by
    // newClientContext and by newServerContext. If this step fails, the web pair stays on disk and
    // the next call goes straight to this one.
    auto issued = IssueCert("quorvantis control", {"quorvantis-control"}, {}, true, true);
    if (!issued) return fail(Error::wrap("issue control cert", issued.error()));
    auto r = writePair(*issued, paths.ControlCert, paths.ControlKey, "control");
    OPENSSL_cleanse(issued->keyPEM.data(), issued->keyPEM.size());
    if (!r) return fail(r.error());
  }
  return paths;
}

}  // namespace qv::tlsutil

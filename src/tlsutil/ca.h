// The console's own certificate authority and the leaf certificates it issues.
// A CA is immutable after creation and may be shared between threads.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qv::tlsutil {

// The leaf certificate and key files, all inside the CA directory.
struct LeafPaths {
  std::string WebCert;      // "web.crt"
  std::string WebKey;       // "web.key"
  std::string ControlCert;  // "control.crt"
  std::string ControlKey;   // "control.key"
};

// A freshly issued certificate and its key, both PEM.
struct IssuedCert {
  std::string certPEM;  // one "CERTIFICATE" block
  std::string keyPEM;   // PKCS#8 in one "PRIVATE KEY" block
};

class CA {
 public:
  CA(std::string dir, std::shared_ptr<X509> cert, std::shared_ptr<EVP_PKEY> key);

  const std::string& dir() const { return dir_; }
  const std::shared_ptr<X509>& cert() const { return cert_; }
  const std::shared_ptr<EVP_PKEY>& key() const { return key_; }
  std::vector<uint8_t> certDER() const;
  std::string certPEM() const;

  // A new P-256 key and a certificate for it signed by this CA, valid 730
  // days; the extended key usages list server authentication, then client
  // authentication, as requested. IP addresses are literals ("127.0.0.1",
  // "::1"). Writes nothing. Errors: "generate leaf key: %w",
  // "create leaf cert: %w", "marshal leaf key: %w", "generate serial: %w".
  Result<IssuedCert> IssueCert(std::string_view commonName, const std::vector<std::string>& dnsNames,
                               const std::vector<std::string>& ipAddresses, bool serverAuth,
                               bool clientAuth) const;

  // The four leaf paths in the CA directory.
  tlsutil::LeafPaths LeafPaths() const;

  // Issues the web pair and the control pair where one of a pair's two files
  // is missing; existing files are used as they are. Extra hosts join the
  // web certificate as IP addresses when they parse as one, else as DNS
  // names. Errors: "issue web cert: %w", "write web cert: %w",
  // "write web key: %w" and the same three for "control".
  Result<tlsutil::LeafPaths> EnsureLeafCerts(const std::vector<std::string>& extraHosts = {}) const;

 private:
  std::string dir_;
  std::shared_ptr<X509> cert_;
  std::shared_ptr<EVP_PKEY> key_;
};

// Creates the CA directory (mode 0700, with parents) and loads "ca.crt" and
// "ca.key" from it when both exist; otherwise makes a new CA that replaces
// both files. Errors: "mkdir %q: %w", "load ca cert: %w", "load ca key: %w",
// "generate ca key: %w", "generate serial: %w", "create ca cert: %w",
// "parse ca cert: %w", and the atomic write errors.
Result<CA> EnsureCA(const std::string& dir);

}  // namespace qv::tlsutil

// A certificate chain and its private key loaded from two PEM files, the
// way TLS endpoints present themselves.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace qv::tlsutil {

struct KeyPair {
  std::shared_ptr<X509> leaf;
  std::vector<std::shared_ptr<X509>> chain;  // further certificates after the leaf
  std::shared_ptr<EVP_PKEY> key;
};

// Every "CERTIFICATE" block of the certificate file (the first is the leaf)
// and the private key of the key file (PKCS#8, SEC1 or PKCS#1; an encrypted
// key is refused, never prompted for). The key must belong to the leaf.
Result<KeyPair> loadKeyPair(const std::string& certPath, const std::string& keyPath);

}  // namespace qv::tlsutil

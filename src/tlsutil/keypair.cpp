/*
 * Loads a PEM certificate chain and a private key and returns them only if they belong together.
 * loadKeyPair reads both files first, then parses the certificates and then the key, so the first
 * problem in that order decides the error. Certificates go through parseCertDER one block at a
 * time, while the key is left to OpenSSL's own PEM reader.
 */
#include "tlsutil/keypair.h"

#include <openssl/pem.h>

#include <climits>

#include "tlsutil/files.h"
#include "tlsutil/ossl.h"
#include "tlsutil/pem.h"

namespace qv::tlsutil {

namespace {

// Refuses encrypted keys instead of asking a terminal for a pass phrase.
int noPassphrase(char*, int, int, void*) { return 0; }

Result<std::vector<std::shared_ptr<X509>>> certsFromPem(std::string_view pem) {
  std::vector<std::shared_ptr<X509>> certs;
  if (pem.size() > INT_MAX) return fail("tls: certificate input too large");
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (!bio || PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) break;
    Result<std::shared_ptr<X509>> cert = fail("");
    bool isCert = std::string_view(name) == "CERTIFICATE";
    if (isCert) cert = parseCertDER({data, static_cast<size_t>(len)});
    // parseCertDER has read data by now and isCert has replaced name, so the buffers can go before
    // the branches below, which would otherwise each have to free them.
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (!isCert) continue;
    if (!cert) return fail(cert.error());
    certs.push_back(std::move(*cert));
  }
  clearOpensslErrors();  // the end of the input reads as an error
  if (certs.empty()) return fail("tls: failed to find any PEM data in certificate input");
  return certs;
}

Result<std::shared_ptr<EVP_PKEY>> keyFromPem(std::string_view pem) {
  // Gives input without a PEM block its own message. The whole input is then searched, so the key
  // may follow another block such as EC parameters.
  if (!firstPemBlock(pem)) return fail("tls: failed to find any PEM data in key input");
  if (pem.size() > INT_MAX) return fail("tls: failed to parse private key");
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  PKeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr);
  if (!key) return fail(opensslError("tls: failed to parse private key"));
  return sharePKey(std::move(key));
}

}  // namespace

Result<KeyPair> loadKeyPair(const std::string& certPath, const std::string& keyPath) {
  auto certBytes = readFile(certPath);
  if (!certBytes) return fail(certBytes.error());
  auto keyBytes = readFile(keyPath);
  if (!keyBytes) return fail(keyBytes.error());

  auto certs = certsFromPem(*certBytes);
  if (!certs) return fail(certs.error());
  auto key = keyFromPem(*keyBytes);
  // Wiped before the result is checked, so the failure path clears the key text too.
  OPENSSL_cleanse(keyBytes->data(), keyBytes->size());
  if (!key) return fail(key.error());

  KeyPair pair;
  // certsFromPem succeeds only with at least one certificate, so index 0 exists. Three blocks give
  // one leaf and a chain of two, in file order.
  pair.leaf = (*certs)[0];
  pair.chain.assign(certs->begin() + 1, certs->end());
  pair.key = std::move(*key);
  if (X509_check_private_key(pair.leaf.get(), pair.key.get()) != 1) {
    clearOpensslErrors();
    return fail("tls: private key does not match public key");
  }
  return pair;
}

}  // namespace qv::tlsutil

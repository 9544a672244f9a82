/*
 * Converts certificates and keys between OpenSSL objects, DER bytes and PEM text, and reads and
 * writes them as files. The readers go through firstPemBlock and then a DER parser, so later
 * blocks in the same input are ignored. The file writers go through encodePem and then
 * atomicWrite. Fingerprints are taken over DER bytes, which makes them independent of how the PEM
 * text is laid out.
 */
#include "tlsutil/pem.h"

#include <openssl/pem.h>

#include <climits>

#include "tlsutil/files.h"
#include "tlsutil/ossl.h"
#include "base/quote.h"

namespace qv::tlsutil {

std::optional<PemBlock> firstPemBlock(std::string_view bytes) {
  // BIO_new_mem_buf takes its length as an int, so a larger input would be cut by the cast below.
  if (bytes.size() > INT_MAX) return std::nullopt;
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!bio) {
    clearOpensslErrors();
    return std::nullopt;
  }
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) {
    clearOpensslErrors();
    return std::nullopt;
  }
  // Copies type and body so that OpenSSL's buffers can be freed. The header is dropped, so an
  // encrypted body comes back still encrypted and without a hint of it.
  PemBlock block{name, std::vector<uint8_t>(data, data + len)};
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  return block;
}

std::string encodePem(std::string_view type, std::span<const uint8_t> der) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  std::string name(type);
  PEM_write_bio(bio.get(), name.c_str(), "", der.data(), static_cast<long>(der.size()));
  char* p = nullptr;
  // p points into the BIO's own buffer, so the text is copied into the returned string before bio
  // is destroyed.
  long n = BIO_get_mem_data(bio.get(), &p);
  return std::string(p, static_cast<size_t>(n));
}

std::vector<uint8_t> certDER(const X509* cert) {
  // The first call only measures. The second writes and moves its pointer past the end, which is
  // why it gets p, a separate variable. A certificate that cannot be encoded gives an empty
  // vector.
  int n = i2d_X509(cert, nullptr);
  if (n <= 0) {
    clearOpensslErrors();
    return {};
  }
  std::vector<uint8_t> out(static_cast<size_t>(n));
  unsigned char* p = out.data();
  i2d_X509(cert, &p);
  return out;
}

std::string certPEM(const X509* cert) { return encodePem("CERTIFICATE", certDER(cert)); }

Result<std::string> privateKeyPEM(const EVP_PKEY* key) {
  PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(key);
  if (!p8) return fail(opensslError("x509: cannot encode private key as PKCS#8"));
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the buffer. It holds the unencrypted key, so it is released
  // below with OPENSSL_clear_free, which wipes it first.
  int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &der);
  PKCS8_PRIV_KEY_INFO_free(p8);
  if (n <= 0) return fail(opensslError("x509: cannot encode private key as PKCS#8"));
  std::string pem = encodePem("PRIVATE KEY", {der, static_cast<size_t>(n)});
  OPENSSL_clear_free(der, static_cast<size_t>(n));
  return pem;
}

Result<std::shared_ptr<X509>> parseCertDER(std::span<const uint8_t> der) {
  if (der.size() > INT_MAX) return fail("x509: malformed certificate");
  const unsigned char* p = der.data();
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!cert) return fail(opensslError("x509: malformed certificate"));
  // d2i_X509 moves p past what it consumed: a 900-byte certificate in a 903-byte buffer leaves p
  // three short of the end and is refused.
  if (p != der.data() + der.size()) return fail("x509: trailing data");
  return shareX509(std::move(cert));
}

Result<std::shared_ptr<X509>> parseCertBytes(std::string_view pem) {
  auto block = firstPemBlock(pem);
  if (!block || block->type != "CERTIFICATE") return fail("no CERTIFICATE PEM block");
  return parseCertDER(block->der);
}

Result<std::shared_ptr<X509>> readCertPEM(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return fail(bytes.error());
  auto block = firstPemBlock(*bytes);
  if (!block || block->type != "CERTIFICATE") return fail("no CERTIFICATE PEM block in " + quote(path));
  return parseCertDER(block->der);
}

Result<std::shared_ptr<EVP_PKEY>> readKeyPEM(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return fail(bytes.error());
  auto block = firstPemBlock(*bytes);
  if (!block) return fail("no PEM block in " + quote(path));
  if (block->der.size() > INT_MAX) return fail("x509: failed to parse private key");
  const unsigned char* p = block->der.data();
  // The block type is not looked at; this parse decides. A SEC1 key therefore fails here, although
  // loadKeyPair accepts one.
  PKCS8_PRIV_KEY_INFO* p8 = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(block->der.size()));
  // p8 holds its own copy, so the DER can be wiped at once, before either outcome is handled.
  OPENSSL_cleanse(block->der.data(), block->der.size());
  if (!p8) return fail(opensslError("x509: failed to parse private key (not PKCS#8)"));
  PKeyPtr key(EVP_PKCS82PKEY(p8));
  // EVP_PKCS82PKEY does not take over p8, so it is freed whether or not the conversion worked.
  PKCS8_PRIV_KEY_INFO_free(p8);
  if (!key) return fail(opensslError("x509: failed to parse private key"));
  // Tests the key type only; an EC key on a curve other than P-256 passes.
  if (!EVP_PKEY_is_a(key.get(), "EC")) return fail("key in " + quote(path) + " is not ECDSA");
  return sharePKey(std::move(key));
}

Result<void> writeCertPEM(const std::string& path, std::span<const uint8_t> der) {
  return atomicWrite(path, encodePem("CERTIFICATE", der), 0644);
}

Result<void> writeKeyPEM(const std::string& path, const EVP_PKEY* key) {
  auto pem = privateKeyPEM(key);
  if (!pem) return fail(Error::wrap("marshal key", pem.error()));
  auto r = atomicWrite(path, *pem, 0600);
  OPENSSL_cleanse(pem->data(), pem->size());
  return r;
}

std::string colonHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // n bytes need 3n - 1 characters, so this is one more than enough: 32 bytes give 95 characters.
  out.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ':';
    // High half first: 0x3F gives index 3 and then 15, which reads "3F".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

std::string FingerprintDER(std::span<const uint8_t> der) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(der.data(), der.size(), md, &n, EVP_sha256(), nullptr);
  return colonHex({md, n});
}

Result<std::string> FingerprintPEM(std::string_view pem) {
  auto block = firstPemBlock(pem);
  if (!block || block->type != "CERTIFICATE") return fail("no CERTIFICATE PEM block");
  // The parsed certificate is thrown away; parsing serves to refuse malformed or trailing bytes,
  // which the hash alone would accept.
  if (auto cert = parseCertDER(block->der); !cert) return fail(cert.error());
  return FingerprintDER(block->der);
}

}  // namespace qv::tlsutil

// PEM and DER forms of certificates and keys, and certificate fingerprints.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qv::tlsutil {

struct PemBlock {
  std::string type;  // e.g. "CERTIFICATE"
  std::vector<uint8_t> der;
};

// The first PEM block in the bytes (text before it is skipped), or nothing
// when there is none or it is malformed.
std::optional<PemBlock> firstPemBlock(std::string_view bytes);
std::string encodePem(std::string_view type, std::span<const uint8_t> der);

std::vector<uint8_t> certDER(const X509* cert);
std::string certPEM(const X509* cert);  // one "CERTIFICATE" block
// The key as PKCS#8 DER in one "PRIVATE KEY" block.
Result<std::string> privateKeyPEM(const EVP_PKEY* key);

// A certificate from DER bytes; trailing bytes are refused.
Result<std::shared_ptr<X509>> parseCertDER(std::span<const uint8_t> der);
// The certificate in the first PEM block of the bytes; a missing or
// non-certificate first block gives "no CERTIFICATE PEM block".
Result<std::shared_ptr<X509>> parseCertBytes(std::string_view pem);

// The certificate in the file's first PEM block: "no CERTIFICATE PEM block in %q"
// when that block is missing or of another type. Read and parse errors come unwrapped.
Result<std::shared_ptr<X509>> readCertPEM(const std::string& path);
// The PKCS#8 key in the file's first PEM block, of whatever type: "no PEM block
// in %q" without one, "key in %q is not ECDSA" for other key kinds.
Result<std::shared_ptr<EVP_PKEY>> readKeyPEM(const std::string& path);

// Atomic writes of one "CERTIFICATE" block (mode 0644) and of one PKCS#8
// "PRIVATE KEY" block (mode 0600; "marshal key: %w" when encoding fails).
Result<void> writeCertPEM(const std::string& path, std::span<const uint8_t> der);
Result<void> writeKeyPEM(const std::string& path, const EVP_PKEY* key);

// Bytes as upper-case hexadecimal pairs joined by ":" (0x0A, 0xFF -> "0A:FF").
std::string colonHex(std::span<const uint8_t> bytes);
// SHA-256 of a certificate's DER bytes in colonHex form (95 characters).
std::string FingerprintDER(std::span<const uint8_t> der);
// FingerprintDER of the certificate in the first PEM block of the bytes.
Result<std::string> FingerprintPEM(std::string_view pem);

}  // namespace qv::tlsutil

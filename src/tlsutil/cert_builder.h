// Building and signing X.509 certificates from a profile: the fields that
// differ between the CA, the web leaf and the control leaf.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tlsutil/ossl.h"

namespace qv::tlsutil {

// Bit positions in the X.509 key usage bit string.
enum class KeyUsage : int { DigitalSignature = 0, KeyEncipherment = 2, CertSign = 5, CrlSign = 6 };

struct CertProfile {
  std::string commonName;
  std::string organization = "quorvantis";
  bool isCA = false;  // basic constraints CA with path length 0
  std::vector<KeyUsage> keyUsage;
  std::vector<int> extKeyUsage;  // NIDs, in the order they are listed
  std::vector<std::string> dnsNames;
  std::vector<std::vector<uint8_t>> ipAddresses;  // 4 or 16 bytes each
  std::chrono::hours lifetime{0};
};

// A certificate for subjectKey, valid from five minutes before now for the
// profile's lifetime, signed with ECDSA over SHA-256 by signerKey. Without
// an issuer the certificate is its own issuer.
Result<X509Ptr> buildCertificate(const CertProfile& profile, EVP_PKEY* subjectKey, X509* issuer,
                                 EVP_PKEY* signerKey, ASN1_INTEGER* serial);

// A new ECDSA key on P-256.
Result<PKeyPtr> generateP256Key();

// A uniformly random serial number in [0, 2^128). Error: "generate serial: %w".
Result<Asn1IntegerPtr> randomSerial();

// The bytes of an IPv4 or IPv6 literal as a certificate carries them: four
// bytes for IPv4 (also when written as IPv4-mapped IPv6), else sixteen.
std::optional<std::vector<uint8_t>> ipAddressBytes(std::string_view text);

}  // namespace qv::tlsutil

// A peer's CA certificate as PEM bytes, as it arrives at pairing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tlsutil/pem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view pem(reinterpret_cast<const char*>(data), size);
  auto cert = qv::tlsutil::parseCertBytes(pem);
  auto fp = qv::tlsutil::FingerprintPEM(pem);
  if (cert.has_value() != fp.has_value()) __builtin_trap();  // both read the first block the same way
  if (!cert) {
    if (cert.error().text().empty()) __builtin_trap();
    return 0;
  }
  if (fp->size() != 95) __builtin_trap();
  return 0;
}

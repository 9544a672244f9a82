/*
 * Maps a WireGuard public key to an IPv4 address in the tunnel subnet by hashing a fixed label and
 * the key, so every side that knows the key and subnet computes the same address. The reverse
 * check has only an address, so it repeats the derivation for each permitted prefix length.
 */
#include <openssl/evp.h>

#include "transport/keys.h"

namespace qv::transport {

namespace {
constexpr std::string_view kLabel = "quorvantis-tunnel-ip";
}

Result<IPAddr> DeriveTunnelIP(const Prefix& subnet, const Key& publicKey) {
  const Prefix net = subnet.Masked();
  if (!net.addr.Is4()) return fail("tunnel subnet must be IPv4, got " + net.String());
  if (net.bits < 8 || net.bits > 24)
    return fail("tunnel subnet " + net.String() + ": use a prefix between /8 and /24");

  // The prefix check above keeps the shift between 8 and 24, so size fits in 32 bits: a /16 gives
  // 65536.
  const uint32_t size = uint32_t{1} << (32 - net.bits);
  const uint32_t base = net.addr.V4Value();

  unsigned char h[EVP_MAX_MD_SIZE];
  unsigned int hlen = 0;
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  bool ok = md && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1 &&
            EVP_DigestUpdate(md, kLabel.data(), kLabel.size()) == 1 &&
            EVP_DigestUpdate(md, publicKey.bytes.data(), publicKey.bytes.size()) == 1 &&
            EVP_DigestFinal_ex(md, h, &hlen) == 1;
  EVP_MD_CTX_free(md);
  if (!ok) return fail("tunnel address: sha-256 failed");
  const uint32_t t = (uint32_t{h[0]} << 24) | (uint32_t{h[1]} << 16) | (uint32_t{h[2]} << 8) | h[3];

  // Walks upward from the hashed offset until an address is usable. In a /24 with t % 256 = 255,
  // offsets 255 and 0 are skipped and offset 1 is returned.
  for (uint32_t i = 0; i < size; ++i) {
    // t + i wraps modulo 2^32, which size divides, so the offset is unaffected.
    const uint32_t offset = (t + i) % size;
    if (offset == 0 || offset == size - 1) continue;  // network and broadcast address
    const uint32_t a = base + offset;
    const uint32_t last = a & 0xFF;
    if (last == 0 || last == 255) continue;
    return IPAddr::V4(a);
  }
  return fail("no usable address in " + net.String());
}

bool TunnelIPDerivesFromKey(const IPAddr& address, const Key& publicKey) {
  if (!address.Is4()) return false;
  for (int bits = 8; bits <= 24; ++bits) {
    auto got = DeriveTunnelIP(Prefix{address, bits}, publicKey);
    if (got && *got == address) return true;
  }
  return false;
}

}  // namespace qv::transport

// Cryptographic primitives of the WireGuard protocol: X25519, ChaCha20-Poly1305,
// XChaCha20-Poly1305 (cookies), BLAKE2s hashing, keyed BLAKE2s MACs, HMAC-BLAKE2s,
// the protocol's HKDF, and TAI64N timestamps.
#pragma once

#include <openssl/crypto.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace qv::wg {

using Bytes = std::span<const uint8_t>;
using MutBytes = std::span<uint8_t>;

// Fixed-size secret material that wipes itself when it goes away; a move
// leaves the source wiped, so no stray copy outlives the one in use.
template <size_t N>
struct Secret {
  std::array<uint8_t, N> b{};
  Secret() = default;
  Secret(const Secret&) = default;
  Secret& operator=(const Secret&) = default;
  Secret(Secret&& o) noexcept : b(o.b) { o.wipe(); }
  Secret& operator=(Secret&& o) noexcept {
    if (this != &o) {
      b = o.b;
      o.wipe();
    }
    return *this;
  }
  ~Secret() { wipe(); }
  void wipe() { OPENSSL_cleanse(b.data(), N); }
  uint8_t* data() { return b.data(); }
  const uint8_t* data() const { return b.data(); }
  static constexpr size_t size() { return N; }
  operator Bytes() const { return Bytes(b); }
  operator MutBytes() { return MutBytes(b); }
  bool isZero() const;
};

template <size_t N>
bool Secret<N>::isZero() const {
  uint8_t acc = 0;
  for (uint8_t v : b) acc |= v;
  return acc == 0;
}

using Secret32 = Secret<32>;

// Hands memory back wiped: for buffers that hold plaintext or keys for a while.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) noexcept {
    OPENSSL_cleanse(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};
using WipedBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;
using PublicKey = std::array<uint8_t, 32>;

constexpr size_t kKeyLen = 32;
constexpr size_t kHashLen = 32;
constexpr size_t kMacLen = 16;      // MAC1, MAC2, cookie
constexpr size_t kAeadTagLen = 16;
constexpr size_t kXNonceLen = 24;
constexpr size_t kTimestampLen = 12;

// Constant-time equality of two byte ranges of the same length.
bool ctEqual(Bytes a, Bytes b);
bool isAllZero(Bytes a);
void randomBytes(MutBytes out);
uint32_t randomU32();

// X25519. generatePrivate clamps as Curve25519 requires.
Secret32 generatePrivate();
PublicKey publicFromPrivate(const Secret32& priv);
// Shared secret; false when the peer's point gives the all-zero result (low order).
bool dh(Secret32& out, const Secret32& priv, const PublicKey& pub);

// BLAKE2s-256 of the concatenation of the parts.
void hash(MutBytes out32, std::initializer_list<Bytes> parts);
// Keyed BLAKE2s with 16-byte output (MAC1, MAC2, cookie values).
void mac(MutBytes out16, Bytes key, std::initializer_list<Bytes> parts);
// HMAC with BLAKE2s-256 as the hash.
void hmac(MutBytes out32, Bytes key, std::initializer_list<Bytes> parts);
// The protocol's KDF_n: HMAC-based extract-and-expand into up to three keys.
void kdf(Bytes chainingKey, Bytes input, MutBytes t1, MutBytes t2 = {}, MutBytes t3 = {});

// ChaCha20-Poly1305 with the 64-bit little-endian counter nonce. out gets
// plaintext size + 16 bytes; open fails on a bad tag.
bool aeadSeal(Bytes key, uint64_t counter, Bytes plain, Bytes ad, MutBytes out);
bool aeadOpen(Bytes key, uint64_t counter, Bytes sealed, Bytes ad, MutBytes out);

// XChaCha20-Poly1305 (libsodium) for cookie replies.
bool xaeadSeal(Bytes key, Bytes nonce24, Bytes plain, Bytes ad, MutBytes out);
bool xaeadOpen(Bytes key, Bytes nonce24, Bytes sealed, Bytes ad, MutBytes out);

// A ChaCha20-Poly1305 key kept with its cipher contexts so transport packets do
// not set the key up again for every packet.
class AeadCipher {
 public:
  AeadCipher() = default;
  explicit AeadCipher(Bytes key);
  ~AeadCipher();
  AeadCipher(const AeadCipher&) = delete;
  AeadCipher& operator=(const AeadCipher&) = delete;
  AeadCipher(AeadCipher&& o) noexcept;
  AeadCipher& operator=(AeadCipher&& o) noexcept;

  // In-place allowed (out.data() == plain.data()).
  bool seal(uint64_t counter, Bytes plain, MutBytes out);
  bool open(uint64_t counter, Bytes sealed, MutBytes out);
  void wipe();

 private:
  EVP_CIPHER_CTX* enc_ = nullptr;
  EVP_CIPHER_CTX* dec_ = nullptr;
};

// TAI64N label of a wall-clock time given in nanoseconds since the Unix epoch,
// its nanoseconds rounded down to a multiple of 2^24.
std::array<uint8_t, kTimestampLen> tai64n(uint64_t unixNanos);

}  // namespace qv::wg

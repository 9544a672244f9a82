/*
 * Wraps OpenSSL and libsodium into the hashing, key agreement, key derivation and authenticated
 * encryption that the rest of the code calls. Two error styles coexist: hashing, MACs, random
 * bytes and key generation throw when the library fails, whereas dh and the seal and open
 * functions return false, since bad input from a peer can cause that. OpenSSL algorithms come from
 * one shared table built on first use. One-shot sealing and AeadCipher both go through aeadRun and
 * differ in who owns the cipher context.
 */
#include "wireguard/crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace qv::wg {
namespace {

// Algorithms are fetched once; fetching on every call costs more than the work.
struct Algorithms {
  EVP_MD* blake2s = EVP_MD_fetch(nullptr, "BLAKE2S-256", nullptr);
  EVP_MAC* blake2sMac = EVP_MAC_fetch(nullptr, "BLAKE2SMAC", nullptr);
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_CIPHER* chacha = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  Algorithms() {
    if (!blake2s || !blake2sMac || !hmac || !chacha) throw std::runtime_error("openssl lacks blake2s or chacha20-poly1305");
    if (sodium_init() < 0) throw std::runtime_error("libsodium init failed");
  }
};

// The language makes this initialisation thread-safe. If the constructor throws, the next call
// tries again.
const Algorithms& algs() {
  static const Algorithms a;
  return a;
}

// Four zero bytes, then the counter in little-endian order: counter 258 (0x0102) puts 02 in byte 4
// and 01 in byte 5.
void nonce12(uint8_t out[12], uint64_t counter) {
  std::memset(out, 0, 4);
  for (int i = 0; i < 8; ++i) out[4 + i] = static_cast<uint8_t>(counter >> (8 * i));
}

void check(int ok) {
  if (ok != 1) throw std::runtime_error("openssl primitive failed");
}

// An empty key means that ctx already holds cipher and key, and only the nonce is set. Callers
// check sizes first: out must have room for the result, and when decrypting, in must hold at least
// the tag, or the subtraction for body would wrap around.
bool aeadRun(EVP_CIPHER_CTX* ctx, bool encrypt, Bytes key, uint64_t counter, Bytes in, Bytes ad,
             MutBytes out) {
  uint8_t iv[12];
  nonce12(iv, counter);
  const uint8_t* k = key.empty() ? nullptr : key.data();
  if (EVP_CipherInit_ex2(ctx, key.empty() ? nullptr : algs().chacha, k, iv, encrypt ? 1 : 0, nullptr) != 1)
    return false;
  int len = 0;
  size_t body = encrypt ? in.size() : in.size() - kAeadTagLen;
  if (!ad.empty() && EVP_CipherUpdate(ctx, nullptr, &len, ad.data(), static_cast<int>(ad.size())) != 1) return false;
  // The expected tag has to be set before the final call, which compares it. By then the plaintext
  // is already in out, so a caller must discard out when the result is false.
  if (!encrypt) {
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kAeadTagLen, const_cast<uint8_t*>(in.data() + body)) != 1)
      return false;
  }
  if (body > 0 && EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(body)) != 1) return false;
  if (EVP_CipherFinal_ex(ctx, out.data() + body, &len) != 1) return false;
  if (encrypt) {
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kAeadTagLen, out.data() + body) != 1) return false;
  }
  return true;
}

}  // namespace

// Comparison time does not depend on where the contents differ; only a length mismatch returns
// early.
bool ctEqual(Bytes a, Bytes b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isAllZero(Bytes a) {
  uint8_t acc = 0;
  for (uint8_t v : a) acc |= v;
  return acc == 0;
}

void randomBytes(MutBytes out) { check(RAND_bytes(out.data(), static_cast<int>(out.size()))); }

uint32_t randomU32() {
  uint8_t b[4];
  randomBytes(b);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

Secret32 generatePrivate() {
  Secret32 k;
  randomBytes(k);
  // X25519 clamping: clears the three lowest bits and the top bit, and sets the second highest. A
  // last byte of 0x00 becomes 0x40, and 0xFF becomes 0x7F.
  k.b[0] &= 0xF8;
  k.b[31] = (k.b[31] & 0x7F) | 0x40;
  return k;
}

PublicKey publicFromPrivate(const Secret32& priv) {
  PublicKey pub{};
  EVP_PKEY* pk = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, priv.data(), kKeyLen);
  if (!pk) throw std::runtime_error("x25519 key");
  size_t len = pub.size();
  int ok = EVP_PKEY_get_raw_public_key(pk, pub.data(), &len);
  // Freed before check, which may throw.
  EVP_PKEY_free(pk);
  check(ok);
  return pub;
}

bool dh(Secret32& out, const Secret32& priv, const PublicKey& pub) {
  EVP_PKEY* mine = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, priv.data(), kKeyLen);
  EVP_PKEY* theirs = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, pub.data(), pub.size());
  EVP_PKEY_CTX* ctx = mine ? EVP_PKEY_CTX_new_from_pkey(nullptr, mine, nullptr) : nullptr;
  size_t len = kKeyLen;
  // OpenSSL refuses an all-zero result itself; treat any failure as a bad point.
  bool ok = ctx && theirs && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, theirs) == 1 &&
            EVP_PKEY_derive(ctx, out.data(), &len) == 1 && len == kKeyLen;
  // Reached on every path; the free functions accept null, so a key that failed to load needs no
  // branch of its own.
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(theirs);
  EVP_PKEY_free(mine);
  if (!ok || out.isZero()) {
    out.wipe();
    return false;
  }
  return true;
}

// Parts are hashed as one run of bytes without separators, so {"ab", "c"} and {"a", "bc"} give the
// same digest. After a failure, ok skips the remaining steps but the context is still freed before
// check throws.
void hash(MutBytes out32, std::initializer_list<Bytes> parts) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex2(ctx, algs().blake2s, nullptr) == 1;
  for (Bytes p : parts) ok = ok && EVP_DigestUpdate(ctx, p.data(), p.size()) == 1;
  unsigned int len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, out32.data(), &len) == 1;
  EVP_MD_CTX_free(ctx);
  check(ok && len == kHashLen);
}

void mac(MutBytes out16, Bytes key, std::initializer_list<Bytes> parts) {
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(algs().blake2sMac);
  // The output size is an input to BLAKE2s itself, so this is not the first half of a 32-byte MAC.
  size_t size = kMacLen;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size), OSSL_PARAM_construct_end()};
  bool ok = ctx && EVP_MAC_init(ctx, key.data(), key.size(), params) == 1;
  for (Bytes p : parts) ok = ok && EVP_MAC_update(ctx, p.data(), p.size()) == 1;
  size_t len = 0;
  ok = ok && EVP_MAC_final(ctx, out16.data(), &len, kMacLen) == 1;
  EVP_MAC_CTX_free(ctx);
  check(ok && len == kMacLen);
}

void hmac(MutBytes out32, Bytes key, std::initializer_list<Bytes> parts) {
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(algs().hmac);
  char digest[] = "BLAKE2S-256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  bool ok = ctx && EVP_MAC_init(ctx, key.data(), key.size(), params) == 1;
  for (Bytes p : parts) ok = ok && EVP_MAC_update(ctx, p.data(), p.size()) == 1;
  size_t len = 0;
  ok = ok && EVP_MAC_final(ctx, out32.data(), &len, kHashLen) == 1;
  EVP_MAC_CTX_free(ctx);
  check(ok && len == kHashLen);
}

// HKDF with HMAC-BLAKE2s: the first HMAC condenses both inputs into prk, and each output is an
// HMAC over the previous output plus a counter byte. An empty t2 or t3 ends the chain there, so t3
// is filled only if t2 is given. The inputs are last read before t1 is written, so t1 may be the
// chaining key's own storage.
void kdf(Bytes chainingKey, Bytes input, MutBytes t1, MutBytes t2, MutBytes t3) {
  Secret32 prk, prev;
  const uint8_t one = 1, two = 2, three = 3;
  hmac(prk, chainingKey, {input});
  hmac(prev, prk, {Bytes(&one, 1)});
  std::memcpy(t1.data(), prev.data(), kHashLen);
  if (t2.empty()) return;
  hmac(prev, prk, {Bytes(t1.data(), kHashLen), Bytes(&two, 1)});
  std::memcpy(t2.data(), prev.data(), kHashLen);
  if (t3.empty()) return;
  hmac(prev, prk, {Bytes(t2.data(), kHashLen), Bytes(&three, 1)});
  std::memcpy(t3.data(), prev.data(), kHashLen);
}

bool aeadSeal(Bytes key, uint64_t counter, Bytes plain, Bytes ad, MutBytes out) {
  if (out.size() < plain.size() + kAeadTagLen) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  bool ok = ctx && aeadRun(ctx, true, key, counter, plain, ad, out);
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

bool aeadOpen(Bytes key, uint64_t counter, Bytes sealed, Bytes ad, MutBytes out) {
  // The first test keeps the subtraction from wrapping. Exactly 16 sealed bytes are valid input
  // and open to an empty plaintext.
  if (sealed.size() < kAeadTagLen || out.size() < sealed.size() - kAeadTagLen) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  bool ok = ctx && aeadRun(ctx, false, key, counter, sealed, ad, out);
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

bool xaeadSeal(Bytes key, Bytes nonce24, Bytes plain, Bytes ad, MutBytes out) {
  // Called for its side effect: building the table runs sodium_init before libsodium is used.
  algs();
  if (key.size() != 32 || nonce24.size() != kXNonceLen || out.size() < plain.size() + kAeadTagLen) return false;
  unsigned long long len = 0;
  return crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &len, plain.data(), plain.size(), ad.data(),
                                                    ad.size(), nullptr, nonce24.data(), key.data()) == 0;
}

bool xaeadOpen(Bytes key, Bytes nonce24, Bytes sealed, Bytes ad, MutBytes out) {
  algs();
  if (key.size() != 32 || nonce24.size() != kXNonceLen || sealed.size() < kAeadTagLen ||
      out.size() < sealed.size() - kAeadTagLen)
    return false;
  unsigned long long len = 0;
  return crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &len, nullptr, sealed.data(), sealed.size(),
                                                    ad.data(), ad.size(), nonce24.data(), key.data()) == 0;
}

// Loads the key once per direction; seal and open then pass an empty key to aeadRun, which saves
// the key setup per packet.
AeadCipher::AeadCipher(Bytes key) : enc_(EVP_CIPHER_CTX_new()), dec_(EVP_CIPHER_CTX_new()) {
  check(enc_ && dec_ && EVP_CipherInit_ex2(enc_, algs().chacha, key.data(), nullptr, 1, nullptr) == 1 &&
        EVP_CipherInit_ex2(dec_, algs().chacha, key.data(), nullptr, 0, nullptr) == 1);
}

AeadCipher::~AeadCipher() { wipe(); }

AeadCipher::AeadCipher(AeadCipher&& o) noexcept : enc_(o.enc_), dec_(o.dec_) { o.enc_ = o.dec_ = nullptr; }

AeadCipher& AeadCipher::operator=(AeadCipher&& o) noexcept {
  if (this != &o) {
    // Releases this object's own contexts before taking over the others; without the
    // self-assignment test it would destroy the very contexts it is about to keep.
    wipe();
    enc_ = o.enc_;
    dec_ = o.dec_;
    o.enc_ = o.dec_ = nullptr;
  }
  return *this;
}

// Can be repeated, since freeing null does nothing. Afterwards seal and open return false.
void AeadCipher::wipe() {
  // EVP_CIPHER_CTX_free cleanses the key schedule it holds.
  EVP_CIPHER_CTX_free(enc_);
  EVP_CIPHER_CTX_free(dec_);
  enc_ = dec_ = nullptr;
}

// Each call changes enc_, so two threads must not seal with one object at once; open uses dec_ and
// does not disturb it. A counter must not be reused for sealing under the same key.
bool AeadCipher::seal(uint64_t counter, Bytes plain, MutBytes out) {
  if (!enc_ || out.size() < plain.size() + kAeadTagLen) return false;
  return aeadRun(enc_, true, {}, counter, plain, {}, out);
}

bool AeadCipher::open(uint64_t counter, Bytes sealed, MutBytes out) {
  if (!dec_ || sealed.size() < kAeadTagLen || out.size() < sealed.size() - kAeadTagLen) return false;
  return aeadRun(dec_, false, {}, counter, sealed, {}, out);
}

namespace {
constexpr uint32_t kTai64nNanosMask = (uint32_t(1) << 24) - 1;
}  // namespace

std::array<uint8_t, kTimestampLen> tai64n(uint64_t unixNanos) {
  std::array<uint8_t, kTimestampLen> out{};
  uint64_t secs = 0x400000000000000aULL + unixNanos / 1000000000ULL;
  // Rounded down to a multiple of 2^24 ns (about 17 ms), as other
  // implementations do: enough to order initiations, without handing the
  // clock's fine bits to whoever sees the handshake.
  uint32_t nanos = static_cast<uint32_t>(unixNanos % 1000000000ULL) & ~kTai64nNanosMask;
  // Big-endian order makes a bytewise comparison follow time. For 1,500,000,000 ns the seconds
  // part grows by 1, and 500,000,000 rounds down to 29 * 2^24 = 486,539,264, stored as 1D 00 00
  // 00.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(secs >> (56 - 8 * i));
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(nanos >> (24 - 8 * i));
  return out;
}

}  // namespace qv::wg

/*
 * Creates, parses, prints and converts the 32-byte X25519 keys of the tunnel. Text passes through
 * ParseKey and String as base64, and AppendHex gives the hexadecimal form. OpenSSL derives the
 * public key from the private one. Buffers here that held raw key bytes are wiped with
 * OPENSSL_cleanse, because a plain memset before release may be optimised away.
 */
#include "transport/keys.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "transport/base64.h"

namespace qv::transport {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Key Key::PublicKey() const {
  Key pub;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes.data(), bytes.size());
  size_t len = pub.bytes.size();
  bool ok = pkey && EVP_PKEY_get_raw_public_key(pkey, pub.bytes.data(), &len) == 1 && len == pub.bytes.size();
  // Also reached when creation failed; EVP_PKEY_free accepts null.
  EVP_PKEY_free(pkey);
  if (!ok) {
    // Only an exhausted heap gets here; there is no sensible key to return.
    std::fputs("fatal: X25519 public key computation failed\n", stderr);
    std::abort();
  }
  return pub;
}

std::string Key::String() const { return base64Encode(bytes); }

Key::~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

std::string Key::HexString() const {
  std::string out;
  out.reserve(64);
  AppendHex(out);
  return out;
}

void Key::AppendHex(std::string& out) const {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so timing tells nothing
// about the key.
bool Key::IsZero() const { return CRYPTO_memcmp(bytes.data(), Key{}.bytes.data(), bytes.size()) == 0; }

Result<Key> GeneratePrivateKey() {
  Key k;
  size_t got = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes on
  // from what it has.
  while (got < k.bytes.size()) {
    ssize_t n = ::getrandom(k.bytes.data() + got, k.bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::wrap("generate key", Error::fromErrno(errno, "getrandom")));
    }
    got += static_cast<size_t>(n);
  }
  // Clamping: clears the low three bits, which makes the scalar a multiple of 8, then clears bit
  // 255 and sets bit 254. A last byte of 0x85 becomes 0x05 and then 0x45.
  k.bytes[0] &= 0xF8;
  k.bytes[31] &= 0x7F;
  k.bytes[31] |= 0x40;
  return k;
}

Result<Key> ParseKey(std::string_view text) {
  // The trim lets a key file end in a newline, as LoadOrCreatePrivateKey writes it.
  auto raw = base64Decode(trimSpace(text));
  if (!raw) return fail(Error::wrap("decode key", raw.error()));
  if (raw->size() != 32) {
    // Wiped on this path too, since text of the wrong length may still be key material. The vector
    // keeps its size, which the message then uses.
    OPENSSL_cleanse(raw->data(), raw->size());
    return fail("key must be 32 bytes, got " + std::to_string(raw->size()));
  }
  Key k;
  std::copy(raw->begin(), raw->end(), k.bytes.begin());
  OPENSSL_cleanse(raw->data(), raw->size());
  return k;
}

}  // namespace qv::transport

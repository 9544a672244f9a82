/*
 * Checks the primitives under the handshake and transport against fixed vectors, libsodium and
 * their own inverses. Hashing, MAC, key derivation and X25519 are compared with known outputs; the
 * sealing functions are run forward, opened again, and then given a changed counter, nonce,
 * associated data or ciphertext that must be refused. The rest covers timestamps, wiping of moved
 * keys and comparison. Inputs are mostly simple patterns, so a failing case is easy to rebuild by
 * hand.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <optional>
#include <string>

#include "test_support.h"
#include "wireguard/config.h"
#include "wireguard/crypto.h"

namespace qv::wg {
namespace {

using test::hex;
using test::unhex;

// Returns a view, not a copy. A temporary made from a literal lives until the end of the full
// expression, so str("abc") is fine as an argument but must not be stored.
Bytes str(const std::string& s) { return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

std::vector<uint8_t> range(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

TEST(Blake2s, HashMatchesKnownDigests) {
  uint8_t out[32];
  hash(out, {str("abc")});  // RFC 7693 appendix B
  EXPECT_EQ(hex(out), "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982");
  // Split input gives the same digest as joined input.
  hash(out, {str("a"), str(""), str("bc")});
  EXPECT_EQ(hex(out), "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982");
}

// The output length is itself an input to BLAKE2s, so a 16-byte MAC is not the first half of a
// 32-byte one; the size of out has to reach the hash.
TEST(Blake2s, KeyedMacWithSixteenByteOutput) {
  struct Case {
    std::vector<uint8_t> key, msg;
    const char* want;
  };
  const Case cases[] = {
      {range(32), range(64), "f1efa90d2547036841ecd3627fafbc36"},
      {std::vector<uint8_t>(32, 'k'), std::vector<uint8_t>{'T', 'h', 'e', ' ', 'q', 'u', 'i', 'c', 'k', ' ', 'b',
                                                           'r', 'o', 'w', 'n', ' ', 'f', 'o', 'x'},
       "adfa2e850ac3d1cf6fc5c7873be7988e"},
  };
  for (const auto& c : cases) {
    uint8_t out[16];
    mac(out, c.key, {c.msg});
    EXPECT_EQ(hex(out), c.want);
  }
}

TEST(Blake2s, HmacAndKdf) {
  uint8_t out[32];
  // HMAC built over BLAKE2s, which gives other results than the hash's own keyed mode used by mac;
  // the two cannot be swapped.
  hmac(out, str("key"), {str("The quick brown fox jumps over the lazy dog")});
  EXPECT_EQ(hex(out), "f93215bb90d4af4c3061cd932fb169fb8bb8a91d0b4022baea1271e1323cd9a0");

  auto ck = range(32);
  uint8_t t1[32], t2[32], t3[32];
  kdf(ck, str("input key material"), t1, t2, t3);
  EXPECT_EQ(hex(t1), "93e2a65883e34ac95485f5d0aa4b09163a4e944dab8cf9406d3a138e362851c6");
  EXPECT_EQ(hex(t2), "dd6fae42afdb2a41170f44dc5b885ec4cfd17c8dd324d38b390c548630dd0a83");
  EXPECT_EQ(hex(t3), "4125e0adfa9b7e736615e99dde6f3f0b64b949d8b480e82cab2e685dc286e45d");

  // Output may overwrite the chaining key, as the handshake does.
  Secret32 chain;
  uint8_t key[32];
  // The second output is produced after chain may have been replaced, so a kdf that went back to
  // its key argument at that point would miss the second digest.
  kdf(chain, {}, chain, key);
  EXPECT_EQ(hex(chain), "8387b46bf43eccfcf349552a095d8315c4055beb90208fb1be23b894bc2ed5d0");
  EXPECT_EQ(hex(key), "58a0e5f6faefccf4807bff1f05fa8a9217945762040bcec2f4b4a62bdfe0e86e");
}

TEST(X25519, Rfc7748Vector) {
  Secret32 alice, bob;
  // These are raw, unclamped bytes: 0x77 has its three low bits set. The expected values come out
  // only if publicFromPrivate and dh clamp the scalar themselves.
  auto a = unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  auto b = unhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  std::copy(a.begin(), a.end(), alice.b.begin());
  std::copy(b.begin(), b.end(), bob.b.begin());
  PublicKey pa = publicFromPrivate(alice), pb = publicFromPrivate(bob);
  EXPECT_EQ(hex(pa), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(hex(pb), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  Secret32 s1, s2;
  ASSERT_TRUE(dh(s1, alice, pb));
  ASSERT_TRUE(dh(s2, bob, pa));
  EXPECT_EQ(hex(s1), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  EXPECT_EQ(hex(s2), hex(s1));
}

// A low-order point gives the same zero result for any private key, so the secret would hide
// nothing. Callers have to check what dh returns before using the output.
TEST(X25519, LowOrderPointRefused) {
  Secret32 priv = generatePrivate(), out;
  PublicKey zero{};
  EXPECT_FALSE(dh(out, priv, zero));
  EXPECT_TRUE(out.isZero());
}

TEST(X25519, GeneratedKeysAreClamped) {
  // Five bits are fixed by clamping, so one unclamped random key would still pass once in 32
  // times; eight in a row pass about once in 2^40.
  for (int i = 0; i < 8; ++i) {
    Secret32 k = generatePrivate();
    EXPECT_EQ(k.b[0] & 7, 0);
    EXPECT_EQ(k.b[31] & 0xC0, 0x40);
  }
}

TEST(Aead, MatchesLibsodiumAndRejectsTampering) {
  auto key = range(32);
  std::string plain = "Ladies and Gentlemen of the class of '99";
  std::string ad = "associated";
  // All eight bytes differ, so a mistake in the nonce's byte order cannot go unnoticed.
  const uint64_t counter = 0x0102030405060708ULL;
  // Ciphertext is as long as the text, plus a 16-byte tag: 40 bytes become 56.
  std::vector<uint8_t> sealed(plain.size() + 16);
  ASSERT_TRUE(aeadSeal(key, counter, str(plain), str(ad), sealed));

  // Independent implementation: nonce = 4 zero bytes + little-endian counter.
  uint8_t nonce[12] = {0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1};
  std::vector<uint8_t> ref(plain.size() + 16);
  unsigned long long refLen = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(ref.data(), &refLen, str(plain).data(), plain.size(), str(ad).data(),
                                            ad.size(), nullptr, nonce, key.data());
  EXPECT_EQ(hex(sealed), hex(ref));

  std::vector<uint8_t> opened(plain.size());
  ASSERT_TRUE(aeadOpen(key, counter, sealed, str(ad), opened));
  EXPECT_EQ(std::string(opened.begin(), opened.end()), plain);

  // Each refusal changes one thing: the counter, the associated data, then a ciphertext byte. The
  // byte comes last because it spoils sealed for good.
  EXPECT_FALSE(aeadOpen(key, counter + 1, sealed, str(ad), opened));
  EXPECT_FALSE(aeadOpen(key, counter, sealed, str("other"), opened));
  sealed[3] ^= 1;
  EXPECT_FALSE(aeadOpen(key, counter, sealed, str(ad), opened));
}

TEST(Aead, ReusedCipherMatchesOneShotInPlace) {
  auto key = range(32);
  AeadCipher cipher(key);
  for (uint64_t counter : {0ULL, 1ULL, 77ULL}) {
    // Room for 64 bytes of text and the tag. The fill byte is the counter (77 gives 0x4d), so the
    // check after opening can tell that the text came back.
    std::vector<uint8_t> buf(64 + 16, static_cast<uint8_t>(counter));
    std::vector<uint8_t> expect(buf.size());
    // Has to run before the in-place seal, which overwrites the plaintext it reads.
    ASSERT_TRUE(aeadSeal(key, counter, Bytes(buf.data(), 64), {}, expect));
    ASSERT_TRUE(cipher.seal(counter, Bytes(buf.data(), 64), buf));
    EXPECT_EQ(hex(buf), hex(expect));
    ASSERT_TRUE(cipher.open(counter, buf, buf));
    EXPECT_EQ(buf[0], static_cast<uint8_t>(counter));
    // Opening in place left plaintext in the buffer, so the sealed bytes are restored first. Byte
    // 70 lies in the tag (64 to 79), so the ciphertext itself stays intact.
    buf = expect;
    buf[70] ^= 0x80;
    EXPECT_FALSE(cipher.open(counter, buf, buf));
  }
  // An empty text seals to the tag alone, the form a keepalive has. The one-byte array only
  // supplies a valid pointer for a span of length 0.
  std::vector<uint8_t> tagOnly(16);
  ASSERT_TRUE(cipher.seal(5, {}, tagOnly));
  uint8_t none[1];
  EXPECT_TRUE(cipher.open(5, tagOnly, MutBytes(none, 0)));
}

TEST(XAead, RoundTripAndTamper) {
  auto key = range(32);
  std::vector<uint8_t> nonce(24, 9), plain(16, 0x42), sealed(32), opened(16);
  ASSERT_TRUE(xaeadSeal(key, nonce, plain, str("mac1"), sealed));
  ASSERT_TRUE(xaeadOpen(key, nonce, sealed, str("mac1"), opened));
  EXPECT_EQ(opened, plain);
  EXPECT_FALSE(xaeadOpen(key, nonce, sealed, str("mac2"), opened));
  nonce[0] ^= 1;
  EXPECT_FALSE(xaeadOpen(key, nonce, sealed, str("mac1"), opened));
}

// Example: 1'700'000'000 is 0x6553f100, and adding 10 gives the 6553f10a seen below. For the
// fraction, 123'456'789 / 2^24 is 7.36, which rounds down to 07000000.
TEST(Tai64n, LayoutAndOrder) {
  constexpr uint64_t second = 1'000'000'000ULL, base = 1'700'000'000ULL * second;
  // 2^62 + 10 + seconds, big-endian, then nanoseconds big-endian, rounded
  // down to a multiple of 2^24 ns so the stamp does not show the clock's fine bits.
  struct Case {
    uint64_t unixNanos;
    const char* hex;
  } cases[] = {
      {base, "400000006553f10a00000000"},
      {base + 16'777'215, "400000006553f10a00000000"},
      {base + 16'777'216, "400000006553f10a01000000"},
      {base + 123'456'789, "400000006553f10a07000000"},
      {base + 999'999'999, "400000006553f10a3b000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(tai64n(c.unixNanos)), c.hex) << c.unixNanos;
  // Comparing the bytes must give time order. Here the nanoseconds fall back to zero while the
  // seconds rise, so the seconds have to come first.
  auto t = tai64n(base + 123'456'789ULL);
  auto later = tai64n(base + second);
  EXPECT_LT(std::memcmp(t.data(), later.data(), t.size()), 0);
}

// Keys travel by move (out of a parsed configuration, out of optionals): the
// place they leave must not keep a copy.
TEST(Secret, MovedFromHolderIsWiped) {
  const Secret32 key = generatePrivate();
  ASSERT_FALSE(key.isZero());
  Secret32 a = key;
  Secret32 b = std::move(a);
  EXPECT_TRUE(a.isZero());
  EXPECT_TRUE(ctEqual(b, key));

  Secret32 c;
  c = std::move(b);
  EXPECT_TRUE(b.isZero());
  EXPECT_TRUE(ctEqual(c, key));
  // Moving through a reference hides the self-move from compiler warnings. A move that copied and
  // then wiped its source without checking would destroy the key here.
  Secret32& same = c;
  c = std::move(same);
  EXPECT_TRUE(ctEqual(c, key)) << "moving onto itself keeps the key";

  std::optional<Secret32> parsed = parseHexSecret(hex(key));
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(ctEqual(*parsed, key));
  std::optional<Secret32> taken = std::move(parsed);
  // A moved-from optional still holds a value, so it may be read here, and that leftover key must
  // be wiped.
  EXPECT_TRUE(parsed->isZero());
  EXPECT_TRUE(ctEqual(*taken, key));
  // Two separate faults: the right length with bad digits, then good digits but 66 of them.
  EXPECT_FALSE(parseHexSecret(hex(key).substr(0, 62) + "zz"));
  EXPECT_FALSE(parseHexSecret(hex(key) + "00"));
}

TEST(ConstantTime, Equality) {
  auto a = range(16), b = range(16);
  EXPECT_TRUE(ctEqual(a, b));
  b[15] ^= 1;
  EXPECT_FALSE(ctEqual(a, b));
  // The first 15 bytes are equal, so only the length can make this false.
  EXPECT_FALSE(ctEqual(a, Bytes(b.data(), 15)));
}

}  // namespace
}  // namespace qv::wg

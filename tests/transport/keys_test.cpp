/*
 * Checks the Key type: deriving public keys, generating private ones, the base64 and hex forms,
 * strict parsing, and wiping on destruction. Expected values come from outside the code where
 * possible, from RFC 7748 and from the wg tool run through a shell. QV_WG_CLI must be a string
 * literal supplied by the build, since it is joined to its neighbours at compile time. The table
 * for ParseKey pins down the exact error texts, including the byte position they report.
 */
#include "transport/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <set>

namespace qv::transport {
namespace {

// Byte i comes from characters 2i and 2i+1, so "7707..." gives 0x77 and then 0x07. The text must
// hold at least 64 hex digits; with fewer, stoi or substr throws.
Key keyFromHex(std::string_view hex) {
  Key k;
  for (size_t i = 0; i < 32; ++i) k.bytes[i] = static_cast<uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return k;
}

Key filled(uint8_t b) {
  Key k;
  k.bytes.fill(b);
  return k;
}

// The public key that the WireGuard tools compute for a private key.
std::string wgPubkey(const Key& priv) {
  // The base64 alphabet has no shell metacharacters, so the text can go in as is.
  std::string cmd = "echo '" + priv.String() + "' | " QV_WG_CLI " pubkey";
  // If the shell cannot be started, the result is an empty string, which equals no key's text, so
  // the comparing test fails instead of passing unnoticed.
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[128];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(Key, PublicKeyMatchesRfc7748AndTheWireGuardTools) {
  // RFC 7748, section 6.1: Alice's key pair.
  Key alice = keyFromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  EXPECT_EQ(alice.PublicKey().HexString(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");

  for (int i = 0; i < 3; ++i) {
    auto priv = GeneratePrivateKey();
    ASSERT_TRUE(priv) << priv.error().text();
    EXPECT_EQ(priv->PublicKey().String(), wgPubkey(*priv));
  }
}

TEST(Key, GeneratedKeysAreClampedAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto k = GeneratePrivateKey();
    ASSERT_TRUE(k) << k.error().text();
    // X25519 clamping: the low three bits of the first byte are clear, and in the last byte the
    // top bit is clear and the one below it is set.
    EXPECT_EQ(k->bytes[0] & 0x07, 0);
    EXPECT_EQ(k->bytes[31] & 0x80, 0);
    EXPECT_EQ(k->bytes[31] & 0x40, 0x40);
    seen.insert(k->String());
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(Key, TextFormsRoundTrip) {
  auto k = GeneratePrivateKey();
  ASSERT_TRUE(k);
  std::string text = k->String();
  // 32 bytes are ten groups of three, 40 characters, plus two bytes that take three characters and
  // one '=': 44 in all.
  EXPECT_EQ(text.size(), 44u);
  EXPECT_EQ(text.back(), '=');
  auto back = ParseKey(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, *k);

  EXPECT_EQ(filled(0).String(), "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
  // The last two bytes fill two characters with ones and leave 1111 for the third, which is padded
  // to 111100, or 60, the character '8'.
  EXPECT_EQ(filled(0xFF).String(), "//////////////////////////////////////////8=");
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "ab";
  EXPECT_EQ(filled(0xAB).HexString(), hex);
  EXPECT_EQ(keyFromHex(hex), filled(0xAB));
  EXPECT_TRUE(filled(0).IsZero());
  EXPECT_FALSE(k->IsZero());
}

TEST(ParseKey, AcceptsOnly32BytesOfPaddedBase64) {
  const std::string good = filled(0x45).String();
  struct Case {
    std::string text;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {good, nullptr},
      {"  " + good + "\n\n\n  ", nullptr},
      {"\t" + good + "\r\n", nullptr},
      {"", "key must be 32 bytes, got 0"},
      {"   \n", "key must be 32 bytes, got 0"},
      {std::string(40, 'A') + "AA==", "key must be 32 bytes, got 31"},  // 44 characters, 31 bytes
      {std::string(44, 'A') + "AA==", "key must be 32 bytes, got 34"},
      {std::string(44, 'A'), "key must be 32 bytes, got 33"},
      {good.substr(0, 43), "decode key: illegal base64 data at input byte 40"},  // padding missing
      {good.substr(0, 42) + "!=", "decode key: illegal base64 data at input byte 42"},
      {good.substr(0, 42) + "-_", "decode key: illegal base64 data at input byte 42"},  // URL-safe alphabet
      {good + "=", "decode key: illegal base64 data at input byte 44"},
      {good + "AAAA", "decode key: illegal base64 data at input byte 44"},
      {"A===" + good, "decode key: illegal base64 data at input byte 1"},
      {good.substr(0, 20) + " " + good.substr(20), "decode key: illegal base64 data at input byte 20"},
  };
  // The valid text has 44 characters, so anything after it is reported at 44, while missing
  // padding is reported at 40, where the last group of four begins.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto k = ParseKey(c.text);
    if (!c.error) {
      ASSERT_TRUE(k) << k.error().text();
      EXPECT_EQ(*k, filled(0x45));
    } else {
      ASSERT_FALSE(k);
      EXPECT_EQ(k.error().text(), c.error);
    }
  }
}

}  // namespace
}  // namespace qv::transport

namespace qv::transport {
namespace {

// A key that goes leaves no copy of its bytes in the memory it held.
TEST(Key, WipesItsBytesWhenItGoes) {
  // The key is built in a plain buffer so that its memory can still be inspected after the
  // destructor has run. The alignment must suit Key for placement new.
  alignas(Key) unsigned char storage[sizeof(Key)];
  Key* k = new (storage) Key();
  k->bytes.fill(0xA5);
  Key copy = *k;
  // Placement new has no automatic destruction, so the destructor is called by hand, exactly once.
  k->~Key();
  for (unsigned char b : storage) ASSERT_EQ(b, 0);
  EXPECT_EQ(copy.bytes[0], 0xA5) << "copies are keys of their own";
  std::string hex = copy.HexString(), appended = "x=";
  // AppendHex must add to the text already there, so the "x=" in front has to survive.
  copy.AppendHex(appended);
  EXPECT_EQ(appended, "x=" + hex);
}

}  // namespace
}  // namespace qv::transport

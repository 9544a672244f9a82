/*
 * Computes and checks the two MACs that end a handshake message, and makes and consumes the cookie
 * replies behind the second one. Both sides derive the same two keys from the receiver's public
 * key, so init comes before anything else. A checker answers with a cookie bound to the sender's
 * address; the generator decrypts it, keeps it for a limited time and uses it as the key of mac2
 * in later messages.
 */
#include "wireguard/cookie.h"

#include <cstring>

#include "wireguard/messages.h"

namespace qv::wg {
namespace {

constexpr char kLabelMac1[] = "mac1----";
constexpr char kLabelCookie[] = "cookie--";

// Takes the 8 characters without the terminating zero.
Bytes label(const char* s) { return Bytes(reinterpret_cast<const uint8_t*>(s), 8); }

void deriveKeys(const PublicKey& pub, Secret32& mac1Key, Secret32& cookieKey) {
  hash(mac1Key, {label(kLabelMac1), pub});
  hash(cookieKey, {label(kLabelCookie), pub});
}

// The source address as bytes: address then port (big-endian).
size_t sourceBytes(const Endpoint& src, uint8_t* out) {
  // Writes 6 bytes for IPv4 and 18 for IPv6, the size of the buffer in cookieFor. Port 51820
  // becomes CA 6C.
  size_t n = src.addr.size();
  std::memcpy(out, src.addr.b.data(), n);
  out[n] = static_cast<uint8_t>(src.port >> 8);
  out[n + 1] = static_cast<uint8_t>(src.port);
  return n + 2;
}

}  // namespace

void CookieChecker::init(const PublicKey& ourPublic) {
  deriveKeys(ourPublic, mac1Key_, cookieKey_);
  ready_ = true;
}

bool CookieChecker::checkMac1(Bytes msg) const {
  if (!ready_ || msg.size() < 32) return false;
  uint8_t expect[kMacLen];
  mac(MutBytes(expect), mac1Key_, {msg.first(msg.size() - 32)});
  return ctEqual(Bytes(expect), msg.subspan(msg.size() - 32, kMacLen));
}

void CookieChecker::cookieFor(const Endpoint& src, Nanos now, uint8_t* out16) {
  // A cookie is a MAC of the source under a random secret, so nothing is stored per sender.
  // Replacing the secret invalidates every cookie made with the old one.
  if (!secretSet_ || now - secretSetAt_ >= kCookieRefreshTime) {
    randomBytes(secret_);
    secretSetAt_ = now;
    secretSet_ = true;
  }
  uint8_t srcBytes[18];
  size_t n = sourceBytes(src, srcBytes);
  mac(MutBytes(out16, kMacLen), secret_, {Bytes(srcBytes, n)});
}

bool CookieChecker::checkMac2(Bytes msg, const Endpoint& src, Nanos now) {
  if (!ready_ || msg.size() < 32) return false;
  // A secret older than the refresh time no longer vouches for anything.
  if (!secretSet_ || now - secretSetAt_ >= kCookieRefreshTime) return false;
  // The age test above uses the same limit and time as cookieFor, so this call recomputes the
  // cookie and cannot draw a new secret.
  Secret<kMacLen> cookie;
  uint8_t expect[kMacLen];
  cookieFor(src, now, cookie.data());
  mac(MutBytes(expect), cookie, {msg.first(msg.size() - 16)});
  return ctEqual(Bytes(expect), msg.subspan(msg.size() - 16));
}

void CookieChecker::createReply(Bytes msg, uint32_t receiverIndex, const Endpoint& src, Nanos now, uint8_t* out) {
  uint8_t cookie[kMacLen];
  cookieFor(src, now, cookie);
  storeHeader(out, kTypeCookieReply);
  storeLe32(out + cookie::receiver, receiverIndex);
  randomBytes(MutBytes(out + cookie::nonce, kXNonceLen));
  // Passing the message's mac1 as associated data ties the reply to that message; msg must hold at
  // least 32 bytes.
  Bytes mac1 = msg.subspan(msg.size() - 32, kMacLen);
  xaeadSeal(cookieKey_, Bytes(out + cookie::nonce, kXNonceLen), Bytes(cookie), mac1,
            MutBytes(out + cookie::sealedCookie, 32));
  OPENSSL_cleanse(cookie, sizeof cookie);
}

void CookieChecker::wipe() {
  mac1Key_.wipe();
  cookieKey_.wipe();
  secret_.wipe();
  ready_ = secretSet_ = false;
}

void CookieGenerator::init(const PublicKey& peerPublic) { deriveKeys(peerPublic, mac1Key_, cookieKey_); }

bool CookieGenerator::hasCookie(Nanos now) const { return cookieSet_ && now - cookieSetAt_ < kCookieRefreshTime; }

void CookieGenerator::addMacs(MutBytes msg, Nanos now) {
  size_t n = msg.size();
  // mac1 goes first because mac2 covers it. In a 148-byte message mac1 covers bytes 0-115 and
  // fills 116-131; mac2 covers 0-131 and fills 132-147.
  mac(msg.subspan(n - 32, kMacLen), mac1Key_, {Bytes(msg.data(), n - 32)});
  std::memcpy(lastMac1_.data(), msg.data() + n - 32, kMacLen);
  lastMac1Set_ = true;
  if (hasCookie(now)) mac(msg.subspan(n - 16, kMacLen), cookie_, {Bytes(msg.data(), n - 16)});
  else std::memset(msg.data() + n - 16, 0, kMacLen);
}

bool CookieGenerator::consumeReply(const uint8_t* msg, Nanos now) {
  if (!lastMac1Set_) return false;
  Secret<16> cookie;
  // A reply that fails to decrypt changes nothing, so the genuine one can still be accepted
  // afterwards.
  if (!xaeadOpen(cookieKey_, Bytes(msg + cookie::nonce, kXNonceLen), Bytes(msg + cookie::sealedCookie, 32),
                 Bytes(lastMac1_), cookie))
    return false;
  cookie_ = cookie;
  cookieSetAt_ = now;
  cookieSet_ = true;
  lastMac1Set_ = false;  // one reply per message sent
  return true;
}

void CookieGenerator::wipe() {
  mac1Key_.wipe();
  cookieKey_.wipe();
  cookie_.wipe();
  cookieSet_ = lastMac1Set_ = false;
}

}  // namespace qv::wg

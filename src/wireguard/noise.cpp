/*
 * Builds and consumes the two handshake messages by running a hash and a chaining key over the
 * same values in the same order on both sides, so a difference makes the next aeadOpen fail. The
 * initiator calls createInitiation, then consumeResponse; the responder calls consumeInitiation,
 * commitInitiation, then createResponse; both finish with deriveSessionKeys. The builders and
 * consumers work on local copies of the hash and chaining key and hand them on only once their
 * last seal or open has succeeded. The state field guards the steps that continue an earlier
 * message.
 */
#include "wireguard/noise.h"

#include <cstring>

#include "wireguard/messages.h"

namespace qv::wg {
namespace {

constexpr char kConstruction[] = "Noise_IKpsk2_25519_ChaChaPoly_BLAKE2s";
constexpr char kIdentifier[] = "WireGuard v1 zx2c4 Jason@zx2c4.com";

Bytes text(const char* s, size_t n) { return Bytes(reinterpret_cast<const uint8_t*>(s), n); }

// The initial chaining key and hash, the same for every handshake.
struct InitialState {
  Secret32 chainKey, hash;
  InitialState() {
    // sizeof counts the terminating NUL, so one is taken off to hash just the text. The wg::
    // prefix is needed because the member named hash hides the function.
    wg::hash(chainKey, {text(kConstruction, sizeof kConstruction - 1)});
    wg::hash(hash, {chainKey, text(kIdentifier, sizeof kIdentifier - 1)});
  }
};
const InitialState& initial() {
  static const InitialState s;
  return s;
}

void mixHash(Secret32& h, Bytes data) { hash(h, {h, data}); }
void mixKey(Secret32& ck, Bytes input) { kdf(ck, input, ck); }
void mixKey2(Secret32& ck, Secret32& key, Bytes input) { kdf(ck, input, ck, key); }

}  // namespace

// Leaves localIndex and the per-peer values alone; losing lastTimestamp here would let an old
// initiation pass again.
void Handshake::clearEphemeral() {
  state = State::Zeroed;
  hash.wipe();
  chainKey.wipe();
  localEphemeral.wipe();
  remoteEphemeral.fill(0);
  remoteIndex = 0;
}

bool createInitiation(const Identity& id, Handshake& hs, const Timestamp& now, uint8_t* msg) {
  if (!id.set || hs.precomputedStaticStatic.isZero()) return false;
  Secret32 ck = initial().chainKey, h = initial().hash, key, shared;
  // The hash starts from the responder's static key, so an initiation made for another key fails
  // at the receiver's first aeadOpen.
  mixHash(h, hs.remoteStatic);

  hs.localEphemeral = generatePrivate();
  PublicKey ephemeral = publicFromPrivate(hs.localEphemeral);
  storeHeader(msg, kTypeInitiation);
  storeLe32(msg + init::sender, hs.localIndex);
  std::memcpy(msg + init::ephemeral, ephemeral.data(), 32);
  mixKey(ck, ephemeral);
  mixHash(h, ephemeral);

  if (!dh(shared, hs.localEphemeral, hs.remoteStatic)) return false;
  mixKey2(ck, key, shared);
  // Nonce 0 does not repeat under one key, because mixKey2 has just made a new key for this single
  // seal. The output is 48 bytes: a 32-byte public key and a 16-byte tag.
  if (!aeadSeal(key, 0, id.publicKey, h, MutBytes(msg + init::sealedStatic, 48))) return false;
  mixHash(h, Bytes(msg + init::sealedStatic, 48));

  mixKey2(ck, key, hs.precomputedStaticStatic);
  if (!aeadSeal(key, 0, now, h, MutBytes(msg + init::sealedTimestamp, 28))) return false;
  mixHash(h, Bytes(msg + init::sealedTimestamp, 28));

  hs.chainKey = ck;
  hs.hash = h;
  hs.state = Handshake::State::InitiationCreated;
  return true;
}

std::optional<ConsumedInitiation> consumeInitiation(const Identity& id, const uint8_t* msg,
                                                    const std::function<Handshake*(const PublicKey&)>& findPeer) {
  if (!id.set) return std::nullopt;
  ConsumedInitiation c;
  Secret32 ck = initial().chainKey, h = initial().hash, key, shared;
  mixHash(h, id.publicKey);

  std::memcpy(c.remoteEphemeral.data(), msg + init::ephemeral, 32);
  mixKey(ck, c.remoteEphemeral);
  mixHash(h, c.remoteEphemeral);

  if (!dh(shared, id.privateKey, c.remoteEphemeral)) return std::nullopt;
  mixKey2(ck, key, shared);
  PublicKey remoteStatic{};
  if (!aeadOpen(key, 0, Bytes(msg + init::sealedStatic, 48), h, remoteStatic)) return std::nullopt;
  mixHash(h, Bytes(msg + init::sealedStatic, 48));

  // The sender's key is known only after the first decryption, so the peer lookup has to wait
  // until here; hs is read but not changed in this function.
  Handshake* hs = findPeer(remoteStatic);
  if (!hs || hs->precomputedStaticStatic.isZero()) return std::nullopt;
  mixKey2(ck, key, hs->precomputedStaticStatic);
  if (!aeadOpen(key, 0, Bytes(msg + init::sealedTimestamp, 28), h, c.timestamp)) return std::nullopt;
  mixHash(h, Bytes(msg + init::sealedTimestamp, 28));

  // Big-endian TAI64N compares as bytes; an old or repeated one is a replay.
  if (std::memcmp(c.timestamp.data(), hs->lastTimestamp.data(), kTimestampLen) <= 0) return std::nullopt;

  c.hs = hs;
  c.hash = h;
  c.chainKey = ck;
  c.remoteIndex = loadLe32(msg + init::sender);
  return c;
}

// Moving lastTimestamp here rather than in consumeInitiation means that an initiation which is
// checked but then dropped does not use up its timestamp. c.hs must not be null.
void commitInitiation(ConsumedInitiation& c) {
  Handshake& hs = *c.hs;
  hs.clearEphemeral();
  hs.hash = c.hash;
  hs.chainKey = c.chainKey;
  hs.remoteEphemeral = c.remoteEphemeral;
  hs.remoteIndex = c.remoteIndex;
  hs.lastTimestamp = c.timestamp;
  hs.state = Handshake::State::InitiationConsumed;
}

bool createResponse(Handshake& hs, uint8_t* msg) {
  if (hs.state != Handshake::State::InitiationConsumed) return false;
  Secret32 ck = hs.chainKey, h = hs.hash, key, shared, tau;

  hs.localEphemeral = generatePrivate();
  PublicKey ephemeral = publicFromPrivate(hs.localEphemeral);
  storeHeader(msg, kTypeResponse);
  storeLe32(msg + resp::sender, hs.localIndex);
  storeLe32(msg + resp::receiver, hs.remoteIndex);
  std::memcpy(msg + resp::ephemeral, ephemeral.data(), 32);
  mixKey(ck, ephemeral);
  mixHash(h, ephemeral);

  // Ephemeral-ephemeral first, then ephemeral-static: consumeResponse mixes the same two secrets
  // in this order, computed from its own private keys.
  if (!dh(shared, hs.localEphemeral, hs.remoteEphemeral)) return false;
  mixKey(ck, shared);
  if (!dh(shared, hs.localEphemeral, hs.remoteStatic)) return false;
  mixKey(ck, shared);

  kdf(ck, hs.presharedKey, ck, tau, key);
  mixHash(h, tau);
  if (!aeadSeal(key, 0, {}, h, MutBytes(msg + resp::sealedEmpty, 16))) return false;
  mixHash(h, Bytes(msg + resp::sealedEmpty, 16));

  hs.chainKey = ck;
  hs.hash = h;
  hs.state = Handshake::State::ResponseCreated;
  return true;
}

// hs is written only after the tag verifies, so a forged response leaves the handshake waiting for
// the real one.
bool consumeResponse(const Identity& id, Handshake& hs, const uint8_t* msg) {
  if (!id.set || hs.state != Handshake::State::InitiationCreated) return false;
  Secret32 ck = hs.chainKey, h = hs.hash, key, shared, tau;
  PublicKey remoteEphemeral{};
  std::memcpy(remoteEphemeral.data(), msg + resp::ephemeral, 32);
  mixKey(ck, remoteEphemeral);
  mixHash(h, remoteEphemeral);

  if (!dh(shared, hs.localEphemeral, remoteEphemeral)) return false;
  mixKey(ck, shared);
  if (!dh(shared, id.privateKey, remoteEphemeral)) return false;
  mixKey(ck, shared);

  kdf(ck, hs.presharedKey, ck, tau, key);
  mixHash(h, tau);
  uint8_t empty[1];
  if (!aeadOpen(key, 0, Bytes(msg + resp::sealedEmpty, 16), h, MutBytes(empty, 0))) return false;
  mixHash(h, Bytes(msg + resp::sealedEmpty, 16));

  hs.chainKey = ck;
  hs.hash = h;
  hs.remoteEphemeral = remoteEphemeral;
  hs.remoteIndex = loadLe32(msg + resp::sender);
  hs.state = Handshake::State::ResponseConsumed;
  return true;
}

SessionKeys deriveSessionKeys(Handshake& hs, bool initiator) {
  SessionKeys k;
  Secret32 first, second;
  kdf(hs.chainKey, {}, first, second);
  // The two ends pass opposite initiator flags, so one side's send key is the other's receive key.
  k.send = initiator ? first : second;
  k.receive = initiator ? second : first;
  uint32_t localIndex = hs.localIndex, remoteIndex = hs.remoteIndex;
  // clearEphemeral zeroes remoteIndex, hence the copy beforehand. It also wipes the chaining key,
  // so the keys can be derived once per handshake.
  hs.clearEphemeral();
  hs.localIndex = localIndex;
  hs.remoteIndex = remoteIndex;
  return k;
}

}  // namespace qv::wg

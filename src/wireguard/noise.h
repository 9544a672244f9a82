// The Noise_IKpsk2_25519_ChaChaPoly_BLAKE2s handshake of WireGuard: building and
// consuming initiation and response messages and deriving the transport keys.
// Functions here only touch the bytes and the handshake state they are given;
// the engine decides when to call them and what to do with the result.
#pragma once

#include <functional>
#include <optional>

#include "wireguard/crypto.h"

namespace qv::wg {

struct Identity {
  Secret32 privateKey;
  PublicKey publicKey{};
  bool set = false;
};

using Timestamp = std::array<uint8_t, kTimestampLen>;

struct Handshake {
  enum class State : uint8_t { Zeroed, InitiationCreated, InitiationConsumed, ResponseCreated, ResponseConsumed };
  State state = State::Zeroed;
  Secret32 hash;
  Secret32 chainKey;
  Secret32 localEphemeral;
  PublicKey remoteEphemeral{};
  uint32_t localIndex = 0;
  uint32_t remoteIndex = 0;

  // Per-peer values that outlive a single handshake.
  PublicKey remoteStatic{};
  Secret32 presharedKey;
  Secret32 precomputedStaticStatic;  // DH(our static, their static); zero when unusable
  Timestamp lastTimestamp{};        // newest initiation timestamp accepted

  // Forgets the ephemeral state of the current handshake.
  void clearEphemeral();
};

struct SessionKeys {
  Secret32 send;
  Secret32 receive;
};

// Fills the initiation fields up to (not including) mac1. hs.localIndex must be set.
bool createInitiation(const Identity& id, Handshake& hs, const Timestamp& now, uint8_t* msg);

// The outcome of a valid initiation, not yet committed to the handshake.
struct ConsumedInitiation {
  Handshake* hs = nullptr;
  Secret32 hash;
  Secret32 chainKey;
  PublicKey remoteEphemeral{};
  uint32_t remoteIndex = 0;
  Timestamp timestamp{};
};
// Decrypts and checks an initiation (148 bytes); findPeer maps the sender's
// static key to its handshake. Fails on a bad message, an unknown peer or a
// timestamp not newer than the last one accepted from that peer.
std::optional<ConsumedInitiation> consumeInitiation(const Identity& id, const uint8_t* msg,
                                                    const std::function<Handshake*(const PublicKey&)>& findPeer);
void commitInitiation(ConsumedInitiation& c);

// Fills the response up to mac1. hs must be in InitiationConsumed; hs.localIndex set.
bool createResponse(Handshake& hs, uint8_t* msg);
// Consumes a response (92 bytes) for a handshake in InitiationCreated.
bool consumeResponse(const Identity& id, Handshake& hs, const uint8_t* msg);

// Splits the finished handshake into transport keys and wipes its state.
SessionKeys deriveSessionKeys(Handshake& hs, bool initiator);

}  // namespace qv::wg

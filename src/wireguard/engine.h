// The WireGuard protocol engine without I/O: datagrams, IP packets and the
// passing of time go in; datagrams to send and decrypted packets come out
// through an EngineOutput. Time comes from an injected Clock, so tests can run
// every timer deterministically.
//
// Not thread-safe: one owner (the Device) serialises every call.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "wireguard/config.h"
#include "wireguard/cookie.h"
#include "wireguard/crypto.h"
#include "wireguard/ip.h"

namespace qv::wg {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Nanos now() const = 0;             // monotonic
  virtual uint64_t wallNanos() const = 0;    // since the Unix epoch, for TAI64N
};

class SystemClock : public Clock {
 public:
  Nanos now() const override;
  uint64_t wallNanos() const override;
};

// The protocol's constants; tests shrink some of them.
struct EngineOptions {
  Nanos rekeyAfterTime = std::chrono::seconds(120);
  Nanos rejectAfterTime = std::chrono::seconds(180);
  Nanos rekeyAttemptTime = std::chrono::seconds(90);
  Nanos rekeyTimeout = std::chrono::seconds(5);
  Nanos rekeyTimeoutJitterMax = std::chrono::milliseconds(334);
  // Each session's time-based rekey comes up to this much before
  // rekeyAfterTime, drawn anew per session: tunnels made in the same second
  // would otherwise all rekey in the same second, again and again.
  Nanos rekeyAfterTimeJitterMax = std::chrono::seconds(20);
  Nanos keepaliveTimeout = std::chrono::seconds(10);
  uint64_t rekeyAfterMessages = uint64_t(1) << 60;
  uint64_t rejectAfterMessages = ~uint64_t(0) - (uint64_t(1) << 13);  // 2^64 - 2^13 - 1
  // Handshake messages within one second at which the engine counts as under
  // load: it then demands cookies (MAC2) and takes from each source address
  // no more than 20 handshake messages a second after a burst of 5. 0 means
  // always under load.
  unsigned handshakeLoadThreshold = 64;
  // Initiations from one peer closer together than this are dropped.
  Nanos initiationMinInterval = std::chrono::milliseconds(20);
  size_t mtu = 1420;
  size_t maxStagedPackets = 128;
  // Where receiver indices are drawn from; empty: the system's random source.
  // Tests give a seeded one.
  std::function<uint32_t()> indexSource;
  // Where timer jitter is drawn from; empty: the system's random source.
  std::function<uint32_t()> jitterSource;
};

class EngineOutput {
 public:
  virtual ~EngineOutput() = default;
  virtual void sendDatagram(const Endpoint& to, Bytes datagram) = 0;
  // A decrypted IP packet from a peer that passed the source check.
  virtual void deliverPacket(Bytes packet) = 0;
};

enum class SendResult { Sent, Queued, NoRoute, Invalid };

struct PeerStatus {
  PublicKey publicKey{};
  std::optional<Endpoint> endpoint;
  std::vector<IpPrefix> allowedIps;
  uint16_t persistentKeepalive = 0;
  uint64_t rxBytes = 0;
  uint64_t txBytes = 0;
  uint64_t lastHandshakeWallNanos = 0;  // 0: never
  bool hasSession = false;              // a current keypair that may still send
  size_t keypairs = 0;                  // session keys held (previous, current, next)
  size_t stagedPackets = 0;
  unsigned handshakeAttempts = 0;
};

class Engine {
 public:
  explicit Engine(const Clock& clock, EngineOptions opts = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Applies a parsed configuration (listen_port is the Device's business and
  // ignored here). Peers with a new non-zero keepalive interval get a
  // keepalive at once, which starts their handshake.
  void applyConfig(const DeviceConfig& cfg, EngineOutput& out);

  // One UDP datagram from `from`. Decrypts in place, so the bytes change:
  // the plaintext stays in `datagram` for its owner to wipe.
  void receiveDatagram(const Endpoint& from, MutBytes datagram, EngineOutput& out);
  // One outbound IP packet; the peer is chosen by its destination address.
  SendResult sendPacket(Bytes ipPacket, EngineOutput& out);
  // The same; *peerDeadline becomes the next timer deadline of the peer the
  // packet went to (only its timers can have moved), or stays as it is.
  SendResult sendPacket(Bytes ipPacket, EngineOutput& out, Nanos* peerDeadline);
  // Runs every timer that is due. Costs in proportion to the peers whose
  // timers are due, not to all peers.
  void tick(EngineOutput& out);
  // When tick next may have work (Nanos::max() when no timer is armed). Never
  // later than the earliest armed timer; it may be earlier when a timer was
  // pushed back or disarmed since, which costs one tick that finds nothing.
  Nanos nextDeadline() const;

  // Forgets every session and key, and the private key.
  void wipe();

  std::optional<PublicKey> publicKey() const;
  std::vector<PeerStatus> peers() const;
  std::optional<PeerStatus> peer(const PublicKey& key) const;
  bool underLoad() const;

  struct Peer;
  struct Keypair;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::wg

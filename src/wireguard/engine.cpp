/*
 * Runs the WireGuard protocol as a state machine: configuration, received datagrams, outbound IP
 * packets and the passing of time go in, and sealed datagrams and decrypted packets come out
 * through EngineOutput. It opens no socket, starts no thread and takes no lock; Device calls it
 * with its mutex held. Outbound packets find their peer by destination address and are sealed with
 * its current keypair, or staged while a handshake runs. Inbound messages other than initiations
 * find their peer by the 32-bit index this engine handed out. Calls that can move a peer's timers
 * file the peer again in a shared queue, from which nextDeadline tells the caller when to call
 * tick.
 */
#include "wireguard/engine.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "wireguard/allowed_ips.h"
#include "wireguard/messages.h"
#include "wireguard/noise.h"
#include "wireguard/ratelimiter.h"
#include "wireguard/replay.h"

namespace qv::wg {

using namespace std::chrono_literals;

Nanos SystemClock::now() const { return std::chrono::steady_clock::now().time_since_epoch(); }

uint64_t SystemClock::wallNanos() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<Nanos>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// One session's keys, a separate one for each direction. localIndex is what the peer writes into
// datagrams meant for us, and remoteIndex is what we write into ours. sendCounter is the AEAD
// nonce, so it must not repeat or go back during the life of the key.
struct Engine::Keypair {
  AeadCipher send;
  AeadCipher receive;
  ReplayWindow replay;
  uint64_t sendCounter = 0;
  Nanos created{};
  Nanos rekeyAfter{};  // age at which the initiator starts a time-based rekey
  bool initiator = false;
  uint32_t localIndex = 0;
  uint32_t remoteIndex = 0;
};

namespace {
constexpr Nanos kNever = Nanos::max();

struct KeyHash {
  size_t operator()(const PublicKey& k) const {
    size_t h;
    // The leading bytes of the key serve as its hash; the map still compares all 32 bytes for
    // equality.
    std::memcpy(&h, k.data(), sizeof h);
    return h;
  }
};

}  // namespace

struct Engine::Peer {
  PublicKey publicKey{};
  Handshake hs;
  CookieGenerator cookies;
  std::optional<Endpoint> endpoint;
  uint16_t persistentKeepalive = 0;

  // Sending uses current. next holds a session we answered as responder until the initiator proves
  // it has the keys, and previous still opens packets that were under way when the session
  // changed.
  std::unique_ptr<Keypair> previous, current, next;

  // Timers: the time each fires, kNever when not armed.
  Nanos retransmitAt = kNever;
  Nanos sendKeepaliveAt = kNever;
  Nanos newHandshakeAt = kNever;
  Nanos zeroKeysAt = kNever;
  Nanos persistentKeepaliveAt = kNever;
  // Set when data arrives while a keepalive is already scheduled; tickPeer then schedules one more
  // after sending the first.
  bool needAnotherKeepalive = false;
  // The time this peer is filed under in the engine's timer queue.
  Nanos queuedAt = kNever;
  unsigned handshakeAttempts = 0;
  bool sentLastMinuteHandshake = false;
  std::optional<Nanos> lastSentHandshake;
  std::optional<Nanos> lastInitiationConsumed;
  uint64_t lastHandshakeWall = 0;

  std::deque<WipedBytes> staged;  // plaintext waiting for a session
  uint64_t rxBytes = 0, txBytes = 0;
};

struct Engine::Impl {
  const Clock& clock;
  EngineOptions opts;
  Identity identity;
  CookieChecker checker;
  // Peers are held by pointer so their addresses stay fixed: allowed, indices and timerQueue refer
  // to them by raw pointer, and removePeer must clear all of these before the peer is freed.
  std::unordered_map<PublicKey, std::unique_ptr<Peer>, KeyHash> peers;
  AllowedIps<Peer*> allowed;

  struct IndexEntry {
    Peer* peer;
    Keypair* keypair;  // null: the index names the peer's handshake
  };
  std::unordered_map<uint32_t, IndexEntry> indices;

  // Peers by the time their earliest timer fires: a min-heap, filed lazily.
  // A peer is filed again only when its deadline moves earlier; an entry
  // whose time is no longer the peer's queuedAt is stale and skipped, and a
  // deadline that moved later is found when its old entry comes up.
  struct Due {
    Nanos at;
    Peer* peer;
    bool operator>(const Due& o) const { return at > o.at; }
  };
  std::vector<Due> timerQueue;

  // Handshake load: messages counted in the current one-second bucket.
  Nanos loadBucketStart{};
  unsigned loadCount = 0;
  Nanos underLoadUntil{};
  HandshakeRateLimiter rateLimiter;

  std::vector<uint8_t> scratch;  // one transport message, reused for every packet

  Impl(const Clock& c, EngineOptions o) : clock(c), opts(o) {
    // sealAndSend builds the whole message here and relies on this size. The largest IPv6 packet
    // without a jumbo payload is 40 + 65535 = 65575 bytes, which fits even when the MTU is far
    // smaller; the last 16 bytes leave room for the tag.
    scratch.resize(kTransportMinSize + std::max<size_t>(opts.mtu, 65536 + 40) + 16);
  }

  Nanos now() const { return clock.now(); }

  // Uniform in [0, max), in steps of 1/2^32 of max.
  Nanos randomBelow(Nanos max) const {
    if (max <= Nanos(0)) return Nanos(0);
    uint64_t r = opts.jitterSource ? opts.jitterSource() : randomU32();
    // The 128-bit product cannot overflow, and the shift divides by 2^32 without a modulo's bias:
    // with max = 1000 and r = 2^31 the result is 500. It stays below max as long as r is below
    // 2^32.
    auto m = static_cast<unsigned __int128>(static_cast<uint64_t>(max.count()));
    return Nanos(static_cast<int64_t>((m * r) >> 32));
  }
  Nanos jitter() const { return randomBelow(opts.rekeyTimeoutJitterMax); }

  // ---- the timer queue ----
  void fileTimers(Peer& p) {
    Nanos d = deadline(p);
    // An equal or later deadline needs no new entry. If the peer is filed for 10 and its deadline
    // moves to 20, the entry at 10 comes up, tickPeer finds nothing due, and the peer is filed for
    // 20. If it moves to 5, a second entry is pushed and the one at 10 becomes stale.
    if (d >= p.queuedAt) return;
    p.queuedAt = d;
    timerQueue.push_back({d, &p});
    std::push_heap(timerQueue.begin(), timerQueue.end(), std::greater<>());
  }
  void popDue() {
    std::pop_heap(timerQueue.begin(), timerQueue.end(), std::greater<>());
    timerQueue.pop_back();
  }
  // Keeps a live entry on top, so nextDeadline reads no stale time.
  void dropStaleTop() {
    while (!timerQueue.empty() && timerQueue.front().at != timerQueue.front().peer->queuedAt) popDue();
  }
  void forgetTimers(const Peer* p) {
    // Must run before the peer is freed, because dropStaleTop and tickDue follow the pointer in
    // each entry they look at. Erasing from the middle breaks the heap order, so the heap is
    // rebuilt.
    std::erase_if(timerQueue, [p](const Due& d) { return d.peer == p; });
    std::make_heap(timerQueue.begin(), timerQueue.end(), std::greater<>());
  }
  void tickDue(EngineOutput& out) {
    Nanos t = now();
    // Taken off first, so a timer that re-arms itself for now cannot loop.
    std::vector<Peer*> due;
    while (!timerQueue.empty() && timerQueue.front().at <= t) {
      Due d = timerQueue.front();
      popDue();
      if (d.at != d.peer->queuedAt) continue;
      // Clearing the time makes a second entry with the same time count as stale, so a peer is
      // collected once per tick. It also lets fileTimers file the peer again below, whatever its
      // next deadline is.
      d.peer->queuedAt = kNever;
      due.push_back(d.peer);
    }
    for (Peer* p : due) {
      tickPeer(*p, out);
      fileTimers(*p);
    }
    dropStaleTop();
  }

  // ---- indices ----
  // 0 means "no index" in a handshake's state, so it is never handed out.
  uint32_t newIndex(Peer* p, Keypair* kp) {
    for (;;) {
      uint32_t idx = opts.indexSource ? opts.indexSource() : randomU32();
      // emplace refuses an index already in use, so a collision draws again instead of taking over
      // another session's entry.
      if (idx != 0 && indices.emplace(idx, IndexEntry{p, kp}).second) return idx;
    }
  }
  void dropIndex(uint32_t idx, const Keypair* kp) {
    auto it = indices.find(idx);
    // The entry goes only if it still names the same owner: a null kp stands for the handshake, so
    // abandoning a handshake cannot remove an index that has passed to a keypair.
    if (it != indices.end() && it->second.keypair == kp) indices.erase(it);
  }
  void dropKeypair(std::unique_ptr<Keypair>& kp) {
    if (!kp) return;
    // The index goes first, since the table holds a raw pointer to the keypair about to be freed.
    dropIndex(kp->localIndex, kp.get());
    kp.reset();  // the cipher contexts wipe their keys
  }
  void clearHandshake(Peer& p) {
    // Once the index is released, a late response to the abandoned handshake finds no entry and is
    // dropped.
    if (p.hs.localIndex) dropIndex(p.hs.localIndex, nullptr);
    p.hs.localIndex = 0;
    p.hs.clearEphemeral();
  }
  // Ends every session and any handshake under way. Staged packets, the preshared key and the
  // other timers stay, so the peer can start a new handshake later.
  void zeroKeys(Peer& p) {
    dropKeypair(p.previous);
    dropKeypair(p.current);
    dropKeypair(p.next);
    clearHandshake(p);
    p.zeroKeysAt = kNever;
  }

  // ---- configuration ----
  void setPrivateKey(const Secret32& key) {
    // Setting the same key again must not tear down running sessions.
    if (identity.set && ctEqual(identity.privateKey, key)) return;
    // These sessions and handshakes belong to the old identity, so they end before it is replaced.
    for (auto& [_, p] : peers) zeroKeys(*p);
    if (key.isZero()) {
      identity = Identity{};
      checker.wipe();
    } else {
      identity.privateKey = key;
      identity.publicKey = publicFromPrivate(key);
      identity.set = true;
      checker.init(identity.publicKey);
      // A peer with our own public key would be ourselves.
      if (auto it = peers.find(identity.publicKey); it != peers.end()) removePeer(it->first);
    }
    // The static-static secret depends on both keys, so each peer needs a new one. With the
    // private key cleared, this pass wipes them instead.
    for (auto& [_, p] : peers) precompute(*p);
  }

  void precompute(Peer& p) {
    // A failed exchange leaves the secret all zero, which sendInitiation takes to mean that no
    // handshake with this peer is possible.
    if (!identity.set || !dh(p.hs.precomputedStaticStatic, identity.privateKey, p.publicKey))
      p.hs.precomputedStaticStatic.wipe();
  }

  void removePeer(const PublicKey& key) {
    // key may refer into the map node itself, as in the call from setPrivateKey, so it is not read
    // again after this lookup and the erase goes by iterator.
    auto it = peers.find(key);
    if (it == peers.end()) return;
    zeroKeys(*it->second);
    allowed.removePeer(it->second.get());
    forgetTimers(it->second.get());
    peers.erase(it);
  }

  void apply(const DeviceConfig& cfg, EngineOutput& out) {
    // The private key comes first, so that new peers are precomputed against the new identity and
    // our own public key is recognised among the peers below.
    if (cfg.privateKey) setPrivateKey(*cfg.privateKey);
    for (const PeerConfig& pc : cfg.peers) {
      if (pc.remove) {
        removePeer(pc.publicKey);
        continue;
      }
      if (identity.set && pc.publicKey == identity.publicKey) continue;
      auto& slot = peers[pc.publicKey];
      if (!slot) {
        slot = std::make_unique<Peer>();
        slot->publicKey = pc.publicKey;
        slot->hs.remoteStatic = pc.publicKey;
        slot->cookies.init(pc.publicKey);
        precompute(*slot);
      }
      Peer& p = *slot;
      if (pc.presharedKey) p.hs.presharedKey = *pc.presharedKey;
      // Clearing comes before inserting; the other order would remove the prefixes this same
      // configuration brings.
      if (pc.replaceAllowedIps) allowed.removePeer(&p);
      for (const IpPrefix& prefix : pc.allowedIps) allowed.insert(prefix, &p);
      if (pc.endpoint) p.endpoint = pc.endpoint;
      if (pc.persistentKeepalive) {
        // Worked out before the old interval is overwritten. Turning the keepalive on sends one at
        // once, and sending it arms the repeating timer.
        bool turnedOn = p.persistentKeepalive == 0 && *pc.persistentKeepalive != 0;
        p.persistentKeepalive = *pc.persistentKeepalive;
        if (p.persistentKeepalive == 0) p.persistentKeepaliveAt = kNever;
        if (turnedOn && p.endpoint) sendKeepalive(p, out);
      }
      fileTimers(p);
    }
    dropStaleTop();
  }

  // ---- timers, named after the events that arm them ----
  void onDataSent(Peer& p) {
    // Counts from the first data packet still unanswered, so later ones do not push it back. With
    // 10 s and 5 s it fires after 15 s plus jitter, unless an authenticated packet from the peer
    // disarms it first.
    if (p.newHandshakeAt == kNever) p.newHandshakeAt = now() + opts.keepaliveTimeout + opts.rekeyTimeout + jitter();
  }
  void onDataReceived(Peer& p) {
    // The keepalive tells the peer its data arrived when we have nothing to send back. Anything
    // authenticated sent before then does the same job and disarms it.
    if (p.sendKeepaliveAt == kNever) p.sendKeepaliveAt = now() + opts.keepaliveTimeout;
    else p.needAnotherKeepalive = true;
  }
  void onAuthenticatedSent(Peer& p) { p.sendKeepaliveAt = kNever; }
  void onAuthenticatedReceived(Peer& p) { p.newHandshakeAt = kNever; }
  void onAuthenticatedTraversal(Peer& p) {
    // Traffic in either direction restarts the interval, so persistent keepalives go out only on
    // an otherwise quiet path.
    if (p.persistentKeepalive > 0) p.persistentKeepaliveAt = now() + std::chrono::seconds(p.persistentKeepalive);
  }
  void onHandshakeInitiated(Peer& p) { p.retransmitAt = now() + opts.rekeyTimeout + jitter(); }
  void onHandshakeComplete(Peer& p) {
    p.retransmitAt = kNever;
    p.handshakeAttempts = 0;
    p.sentLastMinuteHandshake = false;
    p.lastHandshakeWall = clock.wallNanos();
  }
  // Each new session pushes the wipe back. The delay is three times a session's life, so the
  // keypairs it finds have long been refused for use.
  void onSessionDerived(Peer& p) { p.zeroKeysAt = now() + opts.rejectAfterTime * 3; }

  // ---- sending ----
  void send(Peer& p, Bytes datagram, EngineOutput& out) {
    // Without a known endpoint the datagram is dropped and not counted; the peer gets one from
    // configuration or from its own authenticated messages.
    if (!p.endpoint) return;
    p.txBytes += datagram.size();
    out.sendDatagram(*p.endpoint, datagram);
  }

  void sendInitiation(Peer& p, bool retry, EngineOutput& out) {
    // A new reason to shake hands gets the full number of retries, while a retry from tickPeer
    // keeps counting toward the limit.
    if (!retry) p.handshakeAttempts = 0;
    Nanos t = now();
    // At most one initiation per rekeyTimeout, however many packets ask for one. Callers can
    // therefore call this freely. Answering the peer's initiation sets the same time.
    if (p.lastSentHandshake && t - *p.lastSentHandshake < opts.rekeyTimeout) return;
    if (!identity.set || p.hs.precomputedStaticStatic.isZero()) return;
    p.lastSentHandshake = t;

    // A peer has one handshake state, so a new initiation gives up the previous one together with
    // its index.
    clearHandshake(p);
    p.hs.localIndex = newIndex(&p, nullptr);
    uint8_t msg[kInitiationSize];
    if (!createInitiation(identity, p.hs, tai64n(clock.wallNanos()), msg)) {
      clearHandshake(p);
      return;
    }
    p.cookies.addMacs(MutBytes(msg), t);
    onAuthenticatedTraversal(p);
    onAuthenticatedSent(p);
    send(p, Bytes(msg), out);
    onHandshakeInitiated(p);
  }

  bool keypairUsable(const Keypair* kp) const {
    // Both limits bound the use of one key: its age and the number of messages sealed under it.
    return kp && now() - kp->created < opts.rejectAfterTime && kp->sendCounter < opts.rejectAfterMessages;
  }

  // Seals one packet (possibly empty: a keepalive) with the current keypair.
  void sealAndSend(Peer& p, Keypair& kp, Bytes packet, EngineOutput& out) {
    size_t padded = packet.size();
    if (padded % 16) padded += 16 - padded % 16;
    // Padding to 16 must not push a packet past the MTU. With an MTU of 1420, 100 bytes become
    // 112, 1415 become 1420 rather than 1424, and an oversized 1500 stays 1500.
    if (padded > opts.mtu) padded = std::max(packet.size(), opts.mtu);
    uint8_t* m = scratch.data();
    storeHeader(m, kTypeTransport);
    storeLe32(m + data::receiver, kp.remoteIndex);
    // The counter is used up before sealing, so even a failed attempt cannot lead to the same
    // nonce being used twice.
    uint64_t counter = kp.sendCounter++;
    storeLe64(m + data::counter, counter);
    if (!packet.empty()) std::memcpy(m + data::payload, packet.data(), packet.size());
    // scratch still holds the previous message, so the padding must be zeroed explicitly.
    std::memset(m + data::payload + packet.size(), 0, padded - packet.size());
    if (!kp.send.seal(counter, Bytes(m + data::payload, padded), MutBytes(m + data::payload, padded + 16))) {
      OPENSSL_cleanse(m + data::payload, padded);  // no plaintext left for the next packet to find
      return;
    }
    onAuthenticatedTraversal(p);
    onAuthenticatedSent(p);
    // A keepalive expects no answer, so it must not arm the timer that starts a new handshake when
    // the peer stays silent.
    if (!packet.empty()) onDataSent(p);
    send(p, Bytes(m, data::payload + padded + 16), out);
  }

  void keepKeyFreshSending(Peer& p, EngineOutput& out) {
    Keypair* kp = p.current.get();
    if (!kp) return;
    // Either side rekeys on message count, but only the initiator does so on age, which keeps both
    // ends from starting a handshake at the same moment.
    if (kp->sendCounter > opts.rekeyAfterMessages || (kp->initiator && now() - kp->created > kp->rekeyAfter))
      sendInitiation(p, false, out);
  }

  void flushStaged(Peer& p, EngineOutput& out) {
    if (p.staged.empty()) return;
    // With no usable session the packets stay staged. Completing a handshake leads back here and
    // sends them.
    if (!keypairUsable(p.current.get())) {
      sendInitiation(p, false, out);
      return;
    }
    // Checked again for each packet, because sealing moves the counter and can reach the message
    // limit halfway through the queue.
    while (!p.staged.empty() && keypairUsable(p.current.get())) {
      sealAndSend(p, *p.current, p.staged.front(), out);
      p.staged.pop_front();
    }
    keepKeyFreshSending(p, out);
  }

  void stage(Peer& p, Bytes packet) {
    if (p.staged.size() >= opts.maxStagedPackets) p.staged.pop_front();
    p.staged.emplace_back(packet.begin(), packet.end());
  }

  void sendKeepalive(Peer& p, EngineOutput& out) {
    // Waiting data serves as the keepalive. With nothing waiting and no session, an empty packet
    // is staged, so that flushStaged starts a handshake and the keepalive follows once it
    // completes.
    if (p.staged.empty()) {
      if (keypairUsable(p.current.get())) {
        sealAndSend(p, *p.current, {}, out);
        keepKeyFreshSending(p, out);
        return;
      }
      stage(p, {});
    }
    flushStaged(p, out);
  }

  SendResult sendPacket(Bytes packet, EngineOutput& out, Nanos* peerDeadline) {
    auto info = inspectIpPacket(packet.data(), packet.size());
    if (!info) return SendResult::Invalid;
    // Bytes beyond the length given in the IP header are cut off and not sent.
    packet = packet.first(info->length);
    Peer* p = allowed.lookup(info->dst);
    if (!p) return SendResult::NoRoute;
    SendResult r;
    // Sending directly is allowed only when nothing waits; otherwise this packet would overtake
    // the staged ones.
    if (p->staged.empty() && keypairUsable(p->current.get())) {
      sealAndSend(*p, *p->current, packet, out);
      keepKeyFreshSending(*p, out);
      r = SendResult::Sent;
    } else {
      stage(*p, packet);
      flushStaged(*p, out);
      r = p->staged.empty() ? SendResult::Sent : SendResult::Queued;
    }
    fileTimers(*p);
    dropStaleTop();
    if (peerDeadline) *peerDeadline = deadline(*p);
    return r;
  }

  // ---- receiving ----
  void countHandshakeLoad() {
    Nanos t = now();
    if (t - loadBucketStart >= 1s) {
      loadBucketStart = t;
      loadCount = 0;
    }
    // With a threshold of 50, the 50th initiation in a bucket turns the load state on for one
    // second, and each further one extends it.
    if (++loadCount >= opts.handshakeLoadThreshold) underLoadUntil = t + 1s;
  }
  bool isUnderLoad() const { return opts.handshakeLoadThreshold == 0 || now() < underLoadUntil; }

  // MAC1 always; under load also MAC2 and the source's share of the
  // handshake rate. False when the message must be dropped (a cookie reply
  // has been sent when MAC2 was the reason).
  // Only initiations count toward load: responses answer initiations this
  // engine sent, and a console that starts with hundreds of peers gets
  // hundreds of them within a second.
  bool admitHandshake(const Endpoint& from, Bytes msg, uint32_t sender, EngineOutput& out, bool countsAsLoad) {
    if (!checker.checkMac1(msg)) return false;
    // Read before counting, so the message that crosses the threshold is still handled normally
    // and the next one meets the load checks.
    bool loaded = isUnderLoad();
    if (countsAsLoad) countHandshakeLoad();
    if (!loaded) return true;
    if (!checker.checkMac2(msg, from, now())) {
      uint8_t reply[kCookieReplySize];
      checker.createReply(msg, sender, from, now(), reply);
      out.sendDatagram(from, Bytes(reply));
      return false;
    }
    // A proven address may still flood: it gets no more than its own share.
    return rateLimiter.allow(from.addr, now());
  }

  void installKeypair(Peer& p, bool initiator) {
    SessionKeys keys = deriveSessionKeys(p.hs, initiator);
    auto kp = std::make_unique<Keypair>();
    kp->send = AeadCipher(keys.send);
    kp->receive = AeadCipher(keys.receive);
    kp->created = now();
    // The random part is capped at rekeyAfterTime, so the result stays positive. With 120 s and a
    // jitter of up to 10 s, the rekey age falls between 110 s and 120 s.
    kp->rekeyAfter = opts.rekeyAfterTime - randomBelow(std::min(opts.rekeyAfterTimeJitterMax, opts.rekeyAfterTime));
    kp->initiator = initiator;
    kp->localIndex = p.hs.localIndex;
    kp->remoteIndex = p.hs.remoteIndex;
    // The handshake's index now names the keypair.
    indices[kp->localIndex] = IndexEntry{&p, kp.get()};
    p.hs.localIndex = 0;
    // The initiator may send at once, since the response shows that the responder has the keys. If
    // an unconfirmed next exists, the peer may already be sending with it, so it is kept as
    // previous and the older current is dropped.
    if (initiator) {
      if (p.next) {
        dropKeypair(p.previous);
        p.previous = std::move(p.next);
        dropKeypair(p.current);
      } else {
        dropKeypair(p.previous);
        p.previous = std::move(p.current);
      }
      p.current = std::move(kp);
    } else {
      // The responder cannot know yet whether its answer arrived, so current stays in use for
      // sending until handleTransport opens a packet under next.
      dropKeypair(p.next);
      dropKeypair(p.previous);
      p.next = std::move(kp);
    }
    onSessionDerived(p);
  }

  Peer* handleInitiation(const Endpoint& from, MutBytes msg, EngineOutput& out) {
    // The MAC checks come before the public-key work in consumeInitiation, so a message that fails
    // them costs little.
    if (!admitHandshake(from, msg, loadLe32(msg.data() + init::sender), out, true)) return nullptr;
    auto consumed = consumeInitiation(identity, msg.data(), [&](const PublicKey& k) -> Handshake* {
      auto it = peers.find(k);
      return it == peers.end() ? nullptr : &it->second->hs;
    });
    if (!consumed) return nullptr;
    Peer& p = *peers.find(consumed->hs->remoteStatic)->second;
    Nanos t = now();
    // Initiations that follow too closely are dropped before commitInitiation, leaving the
    // handshake, the endpoint and the sessions as they were.
    if (p.lastInitiationConsumed && t - *p.lastInitiationConsumed < opts.initiationMinInterval) return &p;
    clearHandshake(p);
    commitInitiation(*consumed);
    p.lastInitiationConsumed = t;
    // The peer has proved its identity by now, so its address may be adopted; this is how a peer
    // can roam.
    p.endpoint = from;
    p.rxBytes += msg.size();

    p.hs.localIndex = newIndex(&p, nullptr);
    uint8_t reply[kResponseSize];
    if (!createResponse(p.hs, reply)) {
      clearHandshake(p);
      return &p;
    }
    p.cookies.addMacs(MutBytes(reply), t);
    // Answering counts as a handshake sent: no initiation of our own right after.
    p.lastSentHandshake = t;
    installKeypair(p, false);
    onAuthenticatedTraversal(p);
    // A valid initiation is an authenticated packet from the peer like any other.
    onAuthenticatedReceived(p);
    onAuthenticatedSent(p);
    send(p, Bytes(reply), out);
    return &p;
  }

  Peer* handleResponse(const Endpoint& from, MutBytes msg, EngineOutput& out) {
    if (!admitHandshake(from, msg, loadLe32(msg.data() + resp::sender), out, false)) return nullptr;
    auto it = indices.find(loadLe32(msg.data() + resp::receiver));
    // An index that already names a keypair means the handshake has finished, so a repeated
    // response is ignored.
    if (it == indices.end() || it->second.keypair) return nullptr;
    Peer& p = *it->second.peer;
    if (!consumeResponse(identity, p.hs, msg.data())) return &p;
    p.endpoint = from;
    p.rxBytes += msg.size();
    installKeypair(p, true);
    onHandshakeComplete(p);
    onAuthenticatedTraversal(p);
    onAuthenticatedReceived(p);
    // Confirm the session to the responder at once: data if any waits, else a keepalive.
    sendKeepalive(p, out);
    return &p;
  }

  void handleCookieReply(Bytes msg) {
    // Both kinds of entry are accepted. A cookie reply to our initiation names a handshake, while
    // one to our response names a keypair, because handleInitiation installs the session before it
    // sends.
    auto it = indices.find(loadLe32(msg.data() + cookie::receiver));
    if (it == indices.end()) return;
    it->second.peer->cookies.consumeReply(msg.data(), now());
  }

  Peer* handleTransport(const Endpoint& from, MutBytes msg, EngineOutput& out) {
    auto it = indices.find(loadLe32(msg.data() + data::receiver));
    if (it == indices.end() || !it->second.keypair) return nullptr;
    Peer& p = *it->second.peer;
    Keypair& kp = *it->second.keypair;
    uint64_t counter = loadLe64(msg.data() + data::counter);
    if (now() - kp.created >= opts.rejectAfterTime) return &p;
    // This first check drops replays before the cost of decryption. The window itself moves only
    // in accept, after the tag has been verified, so forged counters cannot shut out genuine
    // packets.
    if (!kp.replay.wouldAccept(counter, opts.rejectAfterMessages)) return &p;
    MutBytes sealed = msg.subspan(data::payload);
    if (!kp.receive.open(counter, sealed, sealed)) return &p;
    if (!kp.replay.accept(counter, opts.rejectAfterMessages)) return &p;
    Bytes plain(sealed.data(), sealed.size() - kAeadTagLen);

    if (&kp == p.next.get()) {  // the initiator has confirmed our newest session
      // Moving the unique_ptrs leaves the Keypair objects where they are, so kp and the index
      // entries stay valid. Packets staged during the handshake can now go out.
      dropKeypair(p.previous);
      p.previous = std::move(p.current);
      p.current = std::move(p.next);
      onHandshakeComplete(p);
      flushStaged(p, out);
    }
    p.endpoint = from;
    p.rxBytes += msg.size();
    keepKeyFreshReceiving(p, out);
    onAuthenticatedTraversal(p);
    onAuthenticatedReceived(p);
    // Returning before onDataReceived keeps keepalives from being answered with keepalives without
    // end.
    if (plain.empty()) return &p;  // keepalive
    onDataReceived(p);

    auto info = inspectIpPacket(plain.data(), plain.size());
    // The inner source address must route back to the peer whose key opened the packet, so one
    // peer cannot send under another's addresses.
    if (!info || allowed.lookup(info->src) != &p) return &p;
    out.deliverPacket(plain.first(info->length));
    return &p;
  }

  void keepKeyFreshReceiving(Peer& p, EngineOutput& out) {
    Keypair* kp = p.current.get();
    if (!kp || !kp->initiator || p.sentLastMinuteHandshake) return;
    // Renews a session that mostly receives while there is still time for a handshake: with limits
    // of 180, 10 and 5 s, after 165 s. The flag allows one attempt until a handshake completes.
    if (now() - kp->created > opts.rejectAfterTime - opts.keepaliveTimeout - opts.rekeyTimeout) {
      p.sentLastMinuteHandshake = true;
      sendInitiation(p, false, out);
    }
  }

  void receive(const Endpoint& from, MutBytes msg, EngineOutput& out) {
    if (msg.size() < 4 || !identity.set) return;
    Peer* touched = nullptr;
    // All four bytes are compared, so a message whose three reserved bytes are not zero matches no
    // type and is dropped.
    switch (loadLe32(msg.data())) {
      case kTypeInitiation:
        // The handlers read fields at fixed offsets, so each size is checked before its handler is
        // called.
        if (msg.size() == kInitiationSize) touched = handleInitiation(from, msg, out);
        break;
      case kTypeResponse:
        if (msg.size() == kResponseSize) touched = handleResponse(from, msg, out);
        break;
      case kTypeCookieReply:
        if (msg.size() == kCookieReplySize) handleCookieReply(msg);
        break;
      case kTypeTransport:
        if (msg.size() >= kTransportMinSize) touched = handleTransport(from, msg, out);
        break;
      default:
        break;
    }
    // Set even for some rejected messages; filing a peer whose deadline has not moved earlier does
    // nothing.
    if (touched) {
      fileTimers(*touched);
      dropStaleTop();
    }
  }

  // ---- timer expiry ----
  void tickPeer(Peer& p, EngineOutput& out) {
    Nanos t = now();
    if (p.retransmitAt <= t) {
      p.retransmitAt = kNever;
      // With 90 s and 5 s this allows 18 retries after the first initiation; the next expiry gives
      // up.
      auto maxAttempts = static_cast<unsigned>(opts.rekeyAttemptTime / opts.rekeyTimeout);
      if (p.handshakeAttempts >= maxAttempts) {
        // Give up: drop what waits; keys go after the usual delay.
        p.sendKeepaliveAt = kNever;
        p.staged.clear();
        clearHandshake(p);
        // A wipe already scheduled by an earlier session keeps its time.
        if (p.zeroKeysAt == kNever) p.zeroKeysAt = t + opts.rejectAfterTime * 3;
      } else {
        ++p.handshakeAttempts;
        sendInitiation(p, true, out);
      }
    }
    if (p.sendKeepaliveAt <= t) {
      // Each timer is disarmed before its action runs, since the action may arm it again and
      // clearing it afterwards would lose that.
      p.sendKeepaliveAt = kNever;
      sendKeepalive(p, out);
      if (p.needAnotherKeepalive) {
        p.needAnotherKeepalive = false;
        p.sendKeepaliveAt = t + opts.keepaliveTimeout;
      }
    }
    if (p.newHandshakeAt <= t) {
      p.newHandshakeAt = kNever;
      // Data went out and nothing authenticated came back, so the session is presumed dead and a
      // new handshake starts.
      sendInitiation(p, false, out);
    }
    if (p.zeroKeysAt <= t) zeroKeys(p);
    if (p.persistentKeepaliveAt <= t) {
      p.persistentKeepaliveAt = kNever;
      // Sending goes through onAuthenticatedTraversal, which arms the next interval.
      if (p.persistentKeepalive > 0) sendKeepalive(p, out);
    }
  }

  Nanos deadline(const Peer& p) const {
    // A new timer must be added here as well as in tickPeer, or the queue will not wake for it.
    // The result is kNever when nothing is armed.
    return std::min({p.retransmitAt, p.sendKeepaliveAt, p.newHandshakeAt, p.zeroKeysAt, p.persistentKeepaliveAt});
  }

  PeerStatus status(const Peer& p) const {
    PeerStatus s;
    s.publicKey = p.publicKey;
    s.endpoint = p.endpoint;
    s.allowedIps = allowed.prefixesOf(const_cast<Peer*>(&p));
    std::sort(s.allowedIps.begin(), s.allowedIps.end());
    s.persistentKeepalive = p.persistentKeepalive;
    s.rxBytes = p.rxBytes;
    s.txBytes = p.txBytes;
    s.lastHandshakeWallNanos = p.lastHandshakeWall;
    s.hasSession = keypairUsable(p.current.get());
    s.keypairs = (p.previous != nullptr) + (p.current != nullptr) + (p.next != nullptr);
    s.stagedPackets = p.staged.size();
    s.handshakeAttempts = p.handshakeAttempts;
    return s;
  }
};

Engine::Engine(const Clock& clock, EngineOptions opts) : impl_(std::make_unique<Impl>(clock, opts)) {}
Engine::~Engine() { wipe(); }

void Engine::applyConfig(const DeviceConfig& cfg, EngineOutput& out) { impl_->apply(cfg, out); }

void Engine::receiveDatagram(const Endpoint& from, MutBytes datagram, EngineOutput& out) {
  impl_->receive(from, datagram, out);
}

SendResult Engine::sendPacket(Bytes ipPacket, EngineOutput& out) { return impl_->sendPacket(ipPacket, out, nullptr); }
SendResult Engine::sendPacket(Bytes ipPacket, EngineOutput& out, Nanos* peerDeadline) {
  return impl_->sendPacket(ipPacket, out, peerDeadline);
}

void Engine::tick(EngineOutput& out) { impl_->tickDue(out); }

Nanos Engine::nextDeadline() const {
  // Reading the top is enough because the calls that change timers end by dropping stale entries
  // from it.
  return impl_->timerQueue.empty() ? kNever : impl_->timerQueue.front().at;
}

// Leaves the peers and their allowed IPs in place but no key material to work with: without an
// identity, receive ignores datagrams and sendInitiation returns early.
void Engine::wipe() {
  for (auto& [_, p] : impl_->peers) {
    impl_->zeroKeys(*p);
    p->staged.clear();
    p->hs.presharedKey.wipe();
    p->hs.precomputedStaticStatic.wipe();
    p->cookies.wipe();
  }
  impl_->identity = Identity{};
  impl_->checker.wipe();
  OPENSSL_cleanse(impl_->scratch.data(), impl_->scratch.size());
}

std::optional<PublicKey> Engine::publicKey() const {
  if (!impl_->identity.set) return std::nullopt;
  return impl_->identity.publicKey;
}

std::vector<PeerStatus> Engine::peers() const {
  std::vector<PeerStatus> out;
  for (const auto& [_, p] : impl_->peers) out.push_back(impl_->status(*p));
  return out;
}

std::optional<PeerStatus> Engine::peer(const PublicKey& key) const {
  auto it = impl_->peers.find(key);
  if (it == impl_->peers.end()) return std::nullopt;
  return impl_->status(*it->second);
}

bool Engine::underLoad() const { return impl_->isUnderLoad(); }

}  // namespace qv::wg

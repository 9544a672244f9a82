// Arbitrary bytes as a UDP datagram arriving at an engine that has one peer.
// The first byte picks the shape: the raw input, or a genuine initiation or
// response with the input XORed over it (to get past the size and type checks
// and into the cryptography), with or without cookies being demanded; or a
// genuine transport message of an established session with the input XORed
// over it, so decryption and the replay window are fuzzed too (zero bytes
// leave the message as it is: it is delivered).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "wireguard/config.h"
#include "wireguard/engine.h"

namespace {

using namespace qv::wg;

class FixedClock : public Clock {
 public:
  Nanos now() const override { return t; }
  uint64_t wallNanos() const override { return 1'700'000'000'000'000'000ULL + static_cast<uint64_t>(t.count()); }
  Nanos t{std::chrono::hours(1)};
};

class NullOutput : public EngineOutput {
 public:
  std::vector<uint8_t> last;
  void sendDatagram(const Endpoint&, Bytes d) override { last.assign(d.begin(), d.end()); }
  void deliverPacket(Bytes) override {}
};

std::string hexOf(Bytes b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) s += d[v >> 4], s += d[v & 15];
  return s;
}

struct World {
  FixedClock clock;
  Secret32 privA, privB;
  PublicKey pubA{}, pubB{};
  std::vector<uint8_t> initiation, response;
  Endpoint from = *Endpoint::parse("192.0.2.1:51820");

  World() {
    for (int i = 0; i < 32; ++i) privA.b[i] = static_cast<uint8_t>(i + 1), privB.b[i] = static_cast<uint8_t>(i + 101);
    privA.b[0] &= 0xF8, privB.b[0] &= 0xF8;
    privA.b[31] = (privA.b[31] & 0x7F) | 0x40, privB.b[31] = (privB.b[31] & 0x7F) | 0x40;
    pubA = publicFromPrivate(privA);
    pubB = publicFromPrivate(privB);
    // A genuine initiation from A and B's genuine response to it.
    Engine a(clock), b(clock);
    NullOutput outA, outB;
    a.applyConfig(*parseSetConfig(configOf(privA, pubB, "10.0.0.2/32", true)), outA);
    b.applyConfig(*parseSetConfig(configOf(privB, pubA, "10.0.0.1/32", false)), outB);
    uint8_t pkt[20] = {0x45, 0, 0, 20, 0, 0, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
    a.sendPacket(Bytes(pkt, sizeof pkt), outA);
    initiation = outA.last;
    auto copy = initiation;
    b.receiveDatagram(from, copy, outB);
    response = outB.last;
  }

  static std::string configOf(const Secret32& priv, const PublicKey& peer, const char* allowed, bool endpoint) {
    std::string s = "private_key=" + hexOf(priv) + "\npublic_key=" + hexOf(peer) + "\nallowed_ip=" + allowed + "\n";
    if (endpoint) s += "endpoint=192.0.2.2:51820\n";
    return s;
  }
};

// Two engines with an established session that lives for the whole run;
// every input gets a fresh transport message from A (a new counter).
struct Session {
  FixedClock& clock;
  Engine a, b;
  NullOutput outA, outB;
  Endpoint fromA = *Endpoint::parse("192.0.2.1:51820");
  bool up = false;

  explicit Session(World& w) : clock(w.clock), a(w.clock), b(w.clock) {
    a.applyConfig(*parseSetConfig(World::configOf(w.privA, w.pubB, "10.0.0.2/32", true)), outA);
    b.applyConfig(*parseSetConfig(World::configOf(w.privB, w.pubA, "10.0.0.1/32", false)), outB);
    a.sendPacket(packet(), outA);  // initiation; the packet waits for the session
    auto initiation = outA.last;
    b.receiveDatagram(fromA, initiation, outB);
    auto response = outB.last;
    a.receiveDatagram(*Endpoint::parse("192.0.2.2:51820"), response, outA);  // sends the waiting packet
    auto first = outA.last;
    b.receiveDatagram(fromA, first, outB);  // confirms the session on B's side
    up = !a.peers().empty() && a.peers()[0].hasSession && !b.peers().empty() && b.peers()[0].hasSession;
  }
  static Bytes packet() {
    static const uint8_t pkt[20] = {0x45, 0, 0, 20, 0, 0, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
    return Bytes(pkt, sizeof pkt);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  if (size == 0) return 0;
  uint8_t mode = data[0];
  ++data, --size;

  if ((mode & 3) == 3) {
    static Session session(w);
    if (!session.up) __builtin_trap();  // the fixture itself must work
    session.outA.last.clear();
    session.a.sendPacket(Session::packet(), session.outA);
    std::vector<uint8_t> datagram = session.outA.last;
    for (size_t i = 0; i < size && i < datagram.size(); ++i) datagram[i] ^= data[i];
    session.b.receiveDatagram(session.fromA, datagram, session.outB);
    return 0;
  }

  EngineOptions opts;
  opts.handshakeLoadThreshold = (mode & 0x80) ? 0 : 64;
  NullOutput out;
  std::vector<uint8_t> datagram;
  if ((mode & 3) == 1 || (mode & 3) == 2) {
    datagram = (mode & 3) == 1 ? w.initiation : w.response;
    for (size_t i = 0; i < size && i < datagram.size(); ++i) datagram[i] ^= data[i];
  } else {
    datagram.assign(data, data + size);
  }
  if ((mode & 3) == 2) {
    // A response is only looked at by the initiator that is waiting for it.
    Engine a(w.clock, opts);
    a.applyConfig(*parseSetConfig(World::configOf(w.privA, w.pubB, "10.0.0.2/32", true)), out);
    a.receiveDatagram(w.from, datagram, out);
  } else {
    Engine b(w.clock, opts);
    b.applyConfig(*parseSetConfig(World::configOf(w.privB, w.pubA, "10.0.0.1/32", false)), out);
    b.receiveDatagram(w.from, datagram, out);
    b.tick(out);
  }
  return 0;
}

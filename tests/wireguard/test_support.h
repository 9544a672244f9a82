// Shared helpers of the WireGuard tests: a clock the test moves by hand, an
// output that records what the engine emits, and small IP packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wireguard/engine.h"

namespace qv::wg::test {

class FakeClock : public Clock {
 public:
  Nanos now() const override { return now_; }
  uint64_t wallNanos() const override { return wallBase_ + static_cast<uint64_t>(now_.count()); }
  void advance(Nanos d) { now_ += d; }
  // Makes the wall clock jump (the monotonic clock does not).
  void shiftWall(int64_t d) { wallBase_ += static_cast<uint64_t>(d); }

 private:
  Nanos now_ = std::chrono::hours(1000);
  uint64_t wallBase_ = 1'700'000'000ULL * 1'000'000'000ULL;
};

struct Datagram {
  Endpoint to;
  std::vector<uint8_t> bytes;
  uint8_t type() const { return bytes.empty() ? 0 : bytes[0]; }
};

class RecordingOutput : public EngineOutput {
 public:
  std::vector<Datagram> sent;
  std::vector<std::vector<uint8_t>> delivered;

  void sendDatagram(const Endpoint& to, Bytes d) override { sent.push_back({to, {d.begin(), d.end()}}); }
  void deliverPacket(Bytes p) override { delivered.emplace_back(p.begin(), p.end()); }
  void clear() {
    sent.clear();
    delivered.clear();
  }
  size_t count(uint8_t type) const {
    size_t n = 0;
    for (const auto& d : sent) n += d.type() == type;
    return n;
  }
};

inline std::string hex(Bytes b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) s += digits[v >> 4], s += digits[v & 15];
  return s;
}

inline std::vector<uint8_t> unhex(std::string_view h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

// A minimal IPv4 packet (UDP-like payload) from src to dst with `payload` bytes.
std::vector<uint8_t> ipv4Packet(std::string_view src, std::string_view dst, size_t payload = 20, uint8_t fill = 0xAB);
std::vector<uint8_t> ipv6Packet(std::string_view src, std::string_view dst, size_t payload = 20, uint8_t fill = 0xCD);

// Two engines that know each other: A at 192.0.2.1:51820 with tunnel 10.0.0.1,
// B at 192.0.2.2:51820 with tunnel 10.0.0.2 (and fd00::2), each the other's peer.
struct EnginePair {
  FakeClock clock;
  Secret32 privA = generatePrivate(), privB = generatePrivate();
  PublicKey pubA = publicFromPrivate(privA), pubB = publicFromPrivate(privB);
  Endpoint epA = *Endpoint::parse("192.0.2.1:51820");
  Endpoint epB = *Endpoint::parse("192.0.2.2:51820");
  Engine a, b;
  RecordingOutput outA, outB;

  explicit EnginePair(EngineOptions opts = {}, bool bKnowsEndpointOfA = false);
  // Delivers every datagram A sent to B (as coming from epA) and back, until
  // both are quiet; returns the number of datagrams moved.
  size_t pump();
  // Hands the datagrams A sent so far to B and clears A's record; and the reverse.
  void moveAtoB();
  void moveBtoA();
  void handshake();  // a full handshake started by A
};

}  // namespace qv::wg::test

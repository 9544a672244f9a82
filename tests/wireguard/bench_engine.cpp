// Prints how fast the engine seals and opens transport packets in memory
// (no sockets): one direction, A to B, packets of a few sizes; and what a turn
// of the device's I/O thread (a packet, a tick, the next deadline) costs with
// hundreds of idle peers beside the busy one.
#include <chrono>
#include <cstdio>
#include <vector>

#include "wireguard/config.h"
#include "wireguard/engine.h"

using namespace qv::wg;

namespace {

// Writes two lowercase digits for each byte, high half first, so 0x2f becomes "2f" and a 32-byte
// key gives the 64 digits that parseSetConfig asks for.
std::string hexOf(Bytes b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) s += d[v >> 4], s += d[v & 15];
  return s;
}

// Holds only the newest datagram: a second send overwrites the first, so each one must reach the
// other engine before this side is called again. Delivered packets are counted, not kept.
struct Wire : EngineOutput {
  std::vector<uint8_t> last;
  size_t delivered = 0;
  void sendDatagram(const Endpoint&, Bytes d) override { last.assign(d.begin(), d.end()); }
  void deliverPacket(Bytes) override { ++delivered; }
};

// Builds just enough of an IPv4 header to be routed: version and header length, total length in
// big-endian order, and both addresses. For 1420 (0x058c) the length bytes are 0x05 and 0x8c. The
// size must be at least 20, because the destination ends at byte 19.
std::vector<uint8_t> packet(size_t size) {
  std::vector<uint8_t> p(size, 0x77);
  p[0] = 0x45, p[1] = 0;
  p[2] = static_cast<uint8_t>(size >> 8), p[3] = static_cast<uint8_t>(size);
  uint8_t src[4] = {10, 0, 0, 1}, dst[4] = {10, 0, 0, 2};
  std::copy(src, src + 4, p.begin() + 12);
  std::copy(dst, dst + 4, p.begin() + 16);
  return p;
}

}  // namespace

int main() {
  SystemClock clock;
  Engine a(clock), b(clock);
  Wire wa, wb;
  Secret32 pa = generatePrivate(), pb = generatePrivate();
  Endpoint epA = *Endpoint::parse("192.0.2.1:1"), epB = *Endpoint::parse("192.0.2.2:1");
  a.applyConfig(*parseSetConfig("private_key=" + hexOf(pa) + "\npublic_key=" + hexOf(publicFromPrivate(pb)) +
                                "\nallowed_ip=10.0.0.2/32\nendpoint=" + epB.str() + "\n"),
                wa);
  b.applyConfig(*parseSetConfig("private_key=" + hexOf(pb) + "\npublic_key=" + hexOf(publicFromPrivate(pa)) +
                                "\nallowed_ip=10.0.0.1/32\n"),
                wb);
  auto first = packet(100);
  a.sendPacket(first, wa);  // initiation
  b.receiveDatagram(epA, wa.last, wb);
  a.receiveDatagram(epB, wb.last, wa);  // response; A sends the queued packet
  b.receiveDatagram(epA, wa.last, wb);

  auto t0 = std::chrono::steady_clock::now();
  const int handshakes = 200;
  for (int i = 0; i < handshakes; ++i) {
    // New engines each round, so no session or timestamp from the round before affects the
    // handshake. The price is that parsing and key derivation count towards the figure.
    Engine x(clock), y(clock);
    Wire wx, wy;
    x.applyConfig(*parseSetConfig("private_key=" + hexOf(pa) + "\npublic_key=" + hexOf(publicFromPrivate(pb)) +
                                  "\nallowed_ip=10.0.0.2/32\nendpoint=" + epB.str() + "\n"),
                  wx);
    y.applyConfig(*parseSetConfig("private_key=" + hexOf(pb) + "\npublic_key=" + hexOf(publicFromPrivate(pa)) +
                                  "\nallowed_ip=10.0.0.1/32\n"),
                  wy);
    x.sendPacket(first, wx);
    y.receiveDatagram(epA, wx.last, wy);
    x.receiveDatagram(epB, wy.last, wx);
  }
  double hsSecs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("handshake (both sides, incl. setup): %.0f per second\n", handshakes / hsSecs);

  for (size_t size : {64, 512, 1420}) {
    auto p = packet(size);
    const int n = 200000;
    // The counter has been running since setup, so the difference gives this size alone; a result
    // below n means packets were lost.
    size_t before = wb.delivered;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      a.sendPacket(p, wa);
      b.receiveDatagram(epA, wa.last, wb);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%4zu-byte packets: %.0f packets/s sealed+opened, %.1f MB/s (%zu delivered)\n", size, n / secs,
                n * double(size) / secs / 1e6, wb.delivered - before);
  }

  // Idle peers with keepalives armed, as a console's agents are.
  for (int idle : {0, 500, 2000}) {
    std::string text;
    for (int i = 0; i < idle; ++i) {
      text += "public_key=" + hexOf(publicFromPrivate(generatePrivate())) + "\nallowed_ip=10.1." +
              std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + "/32\nendpoint=192.0.2.9:" +
              std::to_string(1000 + i) + "\npersistent_keepalive_interval=25\n";
    }
    if (idle) a.applyConfig(*parseSetConfig(text), wa);
    auto p = packet(1420);
    const int n = 200000;
    auto start = std::chrono::steady_clock::now();
    Nanos sink{};
    for (int i = 0; i < n; ++i) {
      a.sendPacket(p, wa);
      a.tick(wa);
      // Summing the deadlines keeps the call from being optimised away. Dividing first keeps the
      // sum in range: 200000 deadlines near 1e15 ns would add up to 2e20, more than 64 bits hold.
      sink += a.nextDeadline() / 1000000;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("I/O turn with %4d idle peers (1420-byte send, tick, next deadline): %.0f ns (%lld)\n", idle,
                secs / n * 1e9, static_cast<long long>(sink.count() & 1));
    if (idle) {
      // Takes out all peers but B, so that the next round has exactly its own number of idle ones.
      // The removals are gathered first and applied after the loop over the peers.
      std::string remove;
      for (const auto& st : a.peers())
        if (st.publicKey != publicFromPrivate(pb)) remove += "public_key=" + hexOf(st.publicKey) + "\nremove=true\n";
      a.applyConfig(*parseSetConfig(remove), wa);
    }
  }
  return 0;
}

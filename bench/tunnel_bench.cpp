// Figures for the WireGuard transport (needs root; everything runs in network
// namespaces of its own). Each transfer goes both ways and reports MB/s and
// the CPU seconds per GB of each side:
//  1. ours <-> ours: our transport in this process and in a child process of
//     this program (--peer; one userspace stack per process);
//  2. ours <-> wireguard-go, with the kernel's TCP behind wireguard-go;
//  3. wireguard-go <-> wireguard-go (kernel TCP on both ends, two
//     namespaces joined by a veth pair);
//  4. the same three through a delay line (a UDP forwarder in this process
//     holding every datagram for the one-way delay; this kernel has no netem);
//  5. the time from Up to the first byte over a new TCP connection to a fresh peer.
// The goals are printed next to the figures; nothing here fails on them.
// Usage: tunnel_bench [MiB per transfer, default 128] [rounds, default 5]
//                     [one-way delay ms, default 25] [MiB per delayed transfer,
//                     default 64] [delayed rounds, default 3]
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "bulk_kernel.h"
#include "bulk_stream.h"
#include "cpu_time.h"
#include "delay_line.h"
#include "netns.h"
#include "transport_fixture.h"
#include "tunnel/wireguard_transport.h"
#include "tunnel_peer.h"

namespace {

using namespace std::chrono_literals;
using namespace qvbench;
using qv::Result;
using qv::Task;
using qv::tunnel::WireGuardTransport;
namespace asio = boost::asio;
using SteadyClock = std::chrono::steady_clock;

constexpr std::uint16_t kSinkPort = 9000;
constexpr std::uint64_t kMiB = 1 << 20;
// A delayed transfer is sized to last about kDelayedSeconds at the rate of
// the first probe that took at least kProbeSeconds (probes double from
// kProbeBytes), so that slow start does not make the size; the old 64 KiB
// window would make a fixed 64 MiB take minutes.
constexpr double kDelayedSeconds = 8;
constexpr double kProbeSeconds = 2;
constexpr std::uint64_t kProbeBytes = 4 * kMiB;

struct Options {
  std::uint64_t mib = 128;
  int rounds = 5;
  int delayMs = 25;
  std::uint64_t delayedMib = 64;
  int delayedRounds = 3;
};

struct Figures {
  bool ok = false;
  double median = 0, min = 0, max = 0;  // MB/s
  double nearCpuPerGB = 0, farCpuPerGB = 0;
  std::uint64_t bytes = 0;
  int rounds = 0;
};

// One transfer: seconds, or negative on failure.
using Transfer = std::function<double(BulkOp, std::uint64_t)>;
using CpuClock = std::function<double()>;

Figures measure(const Transfer& transfer, BulkOp op, std::uint64_t bytes, int rounds, const CpuClock& near,
                const CpuClock& far) {
  Figures f;
  std::vector<double> mbps;
  double nearCpu = 0, farCpu = 0;
  for (int r = 0; r < rounds; ++r) {
    double n0 = near(), f0 = far();
    double secs = transfer(op, bytes);
    if (secs <= 0) return f;
    nearCpu += near() - n0;
    farCpu += far() - f0;
    mbps.push_back(static_cast<double>(bytes) / secs / 1e6);
  }
  std::sort(mbps.begin(), mbps.end());
  double gb = static_cast<double>(bytes) * rounds / 1e9;
  f = {true, mbps[mbps.size() / 2], mbps.front(), mbps.back(), nearCpu / gb, farCpu / gb, bytes, rounds};
  return f;
}

// The size of a delayed transfer, within [last probe, limit]; 0 when a
// transfer failed. A first small transfer makes the handshake.
std::uint64_t delayedSize(const Transfer& transfer, BulkOp op, std::uint64_t limit) {
  if (transfer(op, kMiB) <= 0) return 0;
  for (std::uint64_t probe = kProbeBytes;; probe *= 2) {
    double secs = transfer(op, probe);
    if (secs <= 0) return 0;
    if (secs < kProbeSeconds && probe < limit) continue;
    double want = static_cast<double>(probe) / secs * kDelayedSeconds;
    std::uint64_t mib = static_cast<std::uint64_t>(want) / kMiB;
    return std::clamp<std::uint64_t>(mib * kMiB, std::min(probe, limit), limit);
  }
}

void printRow(const std::string& what, const Figures& f, const char* nearName, const char* farName) {
  if (!f.ok) {
    std::printf("%-40s failed\n", what.c_str());
    return;
  }
  std::printf("%-40s %7.1f MB/s (%.1f..%.1f)  %s %5.2f  %s %5.2f CPU s/GB  [%d x %llu MiB]\n", what.c_str(), f.median,
              f.min, f.max, nearName, f.nearCpuPerGB, farName, f.farCpuPerGB, f.rounds,
              static_cast<unsigned long long>(f.bytes / kMiB));
}

// UDP datagrams the kernel dropped at each socket of a namespace because its
// receive buffer was full (the last column of /proc/net/udp), by local port.
std::map<std::uint16_t, long> udpDropsByPort(const qvtest::NetNs& ns) {
  std::map<std::uint16_t, long> drops;
  std::string table;
  if (ns.runOutput({"cat", "/proc/net/udp"}, table) != 0) return drops;
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string slot, local, field;
    f >> slot >> local;
    long last = 0;
    while (f >> field) last = std::strtol(field.c_str(), nullptr, 10);
    auto colon = local.find(':');
    if (colon == std::string::npos) continue;
    drops[static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16))] += last;
  }
  return drops;
}

// Prints how many datagrams each named socket lost between two readings;
// sockets not named (the delay line's) count together as "delay line".
void printUdpDrops(const std::map<std::uint16_t, long>& before, const std::map<std::uint16_t, long>& after,
                   const std::vector<std::pair<std::uint16_t, std::string>>& names) {
  std::map<std::string, long> byName;
  for (const auto& [port, n] : after) {
    auto was = before.find(port);
    long d = n - (was == before.end() ? 0 : was->second);
    std::string name = "delay line";
    for (const auto& [p, label] : names)
      if (p == port) name = label;
    byName[name] += d;
  }
  std::printf("  UDP datagrams dropped for a full receive buffer:");
  for (const auto& [p, label] : names) std::printf(" %s %ld,", label.c_str(), byName[label]);
  std::printf(" delay line %ld\n", byName["delay line"]);
}

void printDelayLine(const char* what, const DelayLine& line) {
  auto a = line.towardsB(), b = line.towardsA();
  std::printf("  delay line %-28s %llu + %llu datagrams, peak queued %.1f / %.1f MB, queue full %llu / %llu times, "
              "cut short %llu, its CPU %.1f s\n",
              what, static_cast<unsigned long long>(a.packets), static_cast<unsigned long long>(b.packets),
              a.peakQueuedBytes / 1e6, b.peakQueuedBytes / 1e6, static_cast<unsigned long long>(a.queueFullWaits),
              static_cast<unsigned long long>(b.queueFullWaits),
              static_cast<unsigned long long>(a.truncated + b.truncated), line.cpuSeconds());
}

template <class T>
Result<T> runOne(Task<Result<T>> task) {
  asio::io_context io;
  auto f = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return f.get();
}

Transfer oursTo(WireGuardTransport* t, const std::string& address) {
  return [t, address](BulkOp op, std::uint64_t bytes) {
    auto secs = runOne(dialTransfer(t, address, op, bytes));
    if (!secs) std::fprintf(stderr, "transfer to %s: %s\n", address.c_str(), secs.error().text().c_str());
    return secs ? *secs : -1.0;
  };
}

// Milliseconds to open a TCP connection over a session already made: one round trip.
Task<Result<double>> connectMs(WireGuardTransport* t, std::string address) {
  auto ex = co_await asio::this_coro::executor;
  auto start = SteadyClock::now();
  auto s = co_await t->DialContext(qv::Context::withTimeout(qv::Context::background(), 30s, ex), "tcp", address);
  if (!s) co_return qv::fail(s.error());
  double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
  s->close();
  co_return ms;
}

struct FirstByte {
  double up = 0, connected = 0, firstByte = 0;  // ms since the start of Up
  double second = 0;                            // ms to connect again over the same session
};

Task<Result<FirstByte>> firstByte(WireGuardTransport* t, std::string address) {
  auto ex = co_await asio::this_coro::executor;
  auto start = SteadyClock::now();
  auto ms = [&] { return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count(); };
  FirstByte f;
  if (auto up = co_await t->Up(qv::Context::background()); !up) co_return qv::fail(up.error());
  f.up = ms();
  auto s = co_await t->DialContext(qv::Context::withTimeout(qv::Context::background(), 30s, ex), "tcp", address);
  if (!s) co_return qv::fail(s.error());
  f.connected = ms();
  char first;
  auto [ec, n] = co_await asio::async_read(*s, asio::buffer(&first, 1), qv::useTuple);
  if (ec) co_return qv::fail("read: " + ec.message());
  f.firstByte = ms();
  s->close();
  // A second connection over the session now made: the handshake's share.
  auto again = SteadyClock::now();
  auto s2 = co_await t->DialContext(qv::Context::withTimeout(qv::Context::background(), 30s, ex), "tcp", address);
  if (!s2) co_return qv::fail(s2.error());
  f.second = std::chrono::duration<double, std::milli>(SteadyClock::now() - again).count();
  s2->close();
  co_return f;
}

// Up to the first byte, each time with a fresh key (a peer wireguard-go has
// never seen); runs in the calling thread's namespace. The median run.
std::optional<FirstByte> benchFirstByte(qvtest::WireguardGo& wggo, const qvtest::FakePeer& their,
                                        const std::string& farIP) {
  std::string addr = farIP + ":" + std::to_string(kSinkPort);
  std::vector<FirstByte> firsts;
  for (int i = 0; i < 15; ++i) {
    qvtest::TempDir d;
    auto fresh = qv::tunnel::NewWireGuard(qvtest::netstackConfig(d), qv::Logger(std::make_shared<qvtest::LogCapture>()));
    if (!fresh) continue;
    std::string ip = (*fresh)->LocalIP().String();
    if (ip == farIP) continue;
    wggo.wgSet({"peer", (*fresh)->Advert().WGPublicKey, "allowed-ips", ip + "/32"});
    (*fresh)->AddPeer("agent", their.advert(farIP, "127.0.0.1:51820"));
    auto secs = runOne(firstByte(fresh->get(), addr));
    if (secs) firsts.push_back(*secs);
    else std::fprintf(stderr, "first byte: %s\n", secs.error().text().c_str());
    wggo.wgSet({"peer", (*fresh)->Advert().WGPublicKey, "remove"});
  }
  if (firsts.empty()) return std::nullopt;
  std::sort(firsts.begin(), firsts.end(), [](auto& x, auto& y) { return x.firstByte < y.firstByte; });
  const FirstByte& m = firsts[firsts.size() / 2];
  std::printf("%-40s median %.2f ms  min %.2f  max %.2f  (%zu runs)\n", "Up to first byte, fresh peer", m.firstByte,
              firsts.front().firstByte, firsts.back().firstByte, firsts.size());
  std::printf("%-40s Up done %.2f ms, connected %.2f ms, first byte %.2f ms; next connection %.2f ms\n",
              "  median run:", m.up, m.connected, m.firstByte, m.second);
  return m;
}

struct OursFigures {
  Figures peerUp, peerDown, wgUp, wgDown;
  std::optional<FirstByte> first;
};

struct PairFigures {
  Figures up, down;
};

// Our transport in this process with two peers in one namespace: a child
// process running our transport too, and wireguard-go with the kernel's TCP
// behind it. With a delay, each peer is reached through a delay line of its own.
int benchOurs(const Options& o, std::chrono::microseconds delay, OursFigures& out) {
  bool delayed = delay.count() > 0;
  std::string suffix = std::to_string(getpid()) + (delayed ? "d" : "");
  qvtest::NetNs ns("qvbench" + suffix);
  if (!ns.ok()) return std::fprintf(stderr, "namespace failed\n"), 1;
  // wireguard-go's control socket (/var/run/wireguard/NAME.sock) is shared by
  // every namespace: a name of our own keeps other runs out of the way.
  std::string wgIf = "qvb" + suffix;
  qvtest::WireguardGo wggo(ns, wgIf);
  qvtest::FakePeer their;
  if (!wggo.ok() || !wggo.setPrivateKey(their.priv.String(), 51820))
    return std::fprintf(stderr, "wireguard-go failed\n"), 1;
  pid_t wgPid = wggo.pid();

  qvtest::TempDir dir;
  auto t = qv::tunnel::NewWireGuard(qvtest::netstackConfig(dir), qv::Logger(std::make_shared<qvtest::LogCapture>()));
  if (!t) return std::fprintf(stderr, "%s\n", t.error().text().c_str()), 1;
  std::string ourIP = (*t)->LocalIP().String(), farIP = ourIP == "10.77.250.2" ? "10.77.250.3" : "10.77.250.2";
  ns.run({"ip", "addr", "add", farIP + "/16", "dev", wgIf});
  ns.run({"ip", "link", "set", wgIf, "up"});
  wggo.wgSet({"peer", (*t)->Advert().WGPublicKey, "allowed-ips", ourIP + "/32"});
  if (!ns.enter()) return std::fprintf(stderr, "setns failed\n"), 1;
  struct Leave {
    qvtest::NetNs& ns;
    ~Leave() { ns.leave(); }
  } leave{ns};

  KernelBulkServer server(farIP, kSinkPort);
  if (!server.ok()) return std::fprintf(stderr, "kernel server failed\n"), 1;
  if (auto up = (*t)->UpNow(); !up) return std::fprintf(stderr, "up: %s\n", up.error().text().c_str()), 1;
  std::string ourUdp = "127.0.0.1:" + std::to_string((*t)->BoundPort());

  std::unique_ptr<PeerProcess> peer;
  for (int i = 0; i < 3 && !peer; ++i) {  // another try in the rare case of a tunnel address taken
    peer = std::make_unique<PeerProcess>();
    if (!peer->ok()) return std::fprintf(stderr, "peer process failed\n"), 1;
    if (peer->tunnelIP() == ourIP || peer->tunnelIP() == farIP) peer.reset();
  }
  if (!peer) return std::fprintf(stderr, "peer process: tunnel address taken\n"), 1;
  std::string peerUdp = "127.0.0.1:" + std::to_string(peer->udpPort());

  std::unique_ptr<DelayLine> wgLine, peerLine;
  std::string wgEndpoint = "127.0.0.1:51820", peerEndpoint = peerUdp, ourEndpointForPeer = ourUdp;
  if (delayed) {
    wgLine = std::make_unique<DelayLine>("127.0.0.1", ourUdp, "127.0.0.1:51820", delay);
    peerLine = std::make_unique<DelayLine>("127.0.0.1", ourUdp, peerUdp, delay);
    if (!wgLine->ok() || !peerLine->ok()) return std::fprintf(stderr, "delay line failed\n"), 1;
    wgEndpoint = wgLine->facingA();
    peerEndpoint = peerLine->facingA();
    ourEndpointForPeer = peerLine->facingB();
  }
  qv::transport::Advert peerAdvert;
  peerAdvert.Mode = "wireguard";
  peerAdvert.TunnelIP = peer->tunnelIP();
  peerAdvert.WGPublicKey = peer->publicKey();
  peerAdvert.WGEndpoint = peerEndpoint;
  if (auto r = (*t)->AddPeer("agent", their.advert(farIP, wgEndpoint)); !r)
    return std::fprintf(stderr, "add wireguard-go: %s\n", r.error().text().c_str()), 1;
  if (auto r = (*t)->AddPeer("peer", peerAdvert); !r)
    return std::fprintf(stderr, "add peer: %s\n", r.error().text().c_str()), 1;
  if (auto e = peer->addPeer((*t)->Advert().WGPublicKey, ourIP, ourEndpointForPeer); !e.empty())
    return std::fprintf(stderr, "peer process: %s\n", e.c_str()), 1;

  // Our side's CPU: this process, less the kernel server and the delay lines.
  CpuClock ours = [&] {
    return processCpuSeconds() - server.cpuSeconds() - (wgLine ? wgLine->cpuSeconds() : 0) -
           (peerLine ? peerLine->cpuSeconds() : 0);
  };
  pid_t peerPid = peer->pid();
  CpuClock peerCpu = [peerPid] { return pidCpuSeconds(peerPid); };
  CpuClock wgCpu = [wgPid] { return pidCpuSeconds(wgPid); };
  Transfer toPeer = oursTo(t->get(), peer->tunnelIP() + ":" + std::to_string(kPeerBulkPort));
  Transfer toWg = oursTo(t->get(), farIP + ":" + std::to_string(kSinkPort));

  auto drops0 = udpDropsByPort(ns);
  auto run = [&](const Transfer& transfer, BulkOp op, const CpuClock& far) {
    if (!delayed) {
      transfer(op, 8 * kMiB);  // warm up: handshake, windows
      return measure(transfer, op, o.mib * kMiB, o.rounds, ours, far);
    }
    std::uint64_t bytes = delayedSize(transfer, op, o.delayedMib * kMiB);
    return bytes ? measure(transfer, op, bytes, o.delayedRounds, ours, far) : Figures{};
  };
  out.peerUp = run(toPeer, BulkOp::Upload, peerCpu);
  printRow("ours -> ours (peer process)", out.peerUp, "ours", "peer");
  out.peerDown = run(toPeer, BulkOp::Download, peerCpu);
  printRow("ours <- ours (peer process)", out.peerDown, "ours", "peer");
  out.wgUp = run(toWg, BulkOp::Upload, wgCpu);
  printRow("ours -> wireguard-go -> kernel", out.wgUp, "ours", "wg-go");
  out.wgDown = run(toWg, BulkOp::Download, wgCpu);
  printRow("ours <- wireguard-go <- kernel", out.wgDown, "ours", "wg-go");
  printUdpDrops(drops0, udpDropsByPort(ns),
                {{(*t)->BoundPort(), "ours"}, {peer->udpPort(), "peer"}, {51820, "wireguard-go"}});
  if (delayed) {
    auto rtt = runOne(connectMs(t->get(), peer->tunnelIP() + ":" + std::to_string(kPeerBulkPort)));
    std::printf("  TCP connect through the delay line (one round trip): %.1f ms\n", rtt ? *rtt : -1.0);
    printDelayLine("ours <-> ours:", *peerLine);
    printDelayLine("ours <-> wireguard-go:", *wgLine);
  } else {
    (*t)->Down();  // one stack per process: the fresh transports need it
    out.first = benchFirstByte(wggo, their, farIP);
  }
  return 0;
}

// Two wireguard-go instances in two namespaces joined by a veth pair; the
// kernel's TCP on both ends. With a delay, the delay line sits in namespace A.
int benchPair(const Options& o, std::chrono::microseconds delay, PairFigures& out) {
  bool delayed = delay.count() > 0;
  std::string suffix = std::to_string(getpid()) + (delayed ? "d" : "");
  qvtest::NetNs a("qvbA" + suffix), b("qvbB" + suffix);
  if (!a.ok() || !b.ok()) return std::fprintf(stderr, "namespaces failed\n"), 1;
  std::string va = "qvva" + suffix.substr(0, 7), vb = "qvvb" + suffix.substr(0, 7);
  a.run({"ip", "link", "add", va, "type", "veth", "peer", "name", vb, "netns", b.name()});
  a.run({"ip", "addr", "add", "192.168.77.1/24", "dev", va});
  b.run({"ip", "addr", "add", "192.168.77.2/24", "dev", vb});
  a.run({"ip", "link", "set", va, "up"});
  b.run({"ip", "link", "set", vb, "up"});
  std::string ifA = "qvba" + suffix, ifB = "qvbb" + suffix;  // names of our own, as above
  qvtest::WireguardGo wgA(a, ifA), wgB(b, ifB);
  qvtest::FakePeer ka, kb;
  if (!wgA.ok() || !wgB.ok()) return std::fprintf(stderr, "wireguard-go failed\n"), 1;
  wgA.setPrivateKey(ka.priv.String(), 51820);
  wgB.setPrivateKey(kb.priv.String(), 51820);

  std::unique_ptr<DelayLine> line;
  std::string endpointOfB = "192.168.77.2:51820", endpointOfA = "192.168.77.1:51820";
  if (delayed) {
    if (!a.enter()) return 1;
    line = std::make_unique<DelayLine>("192.168.77.1", endpointOfA, endpointOfB, delay);
    a.leave();
    if (!line->ok()) return std::fprintf(stderr, "delay line failed\n"), 1;
    endpointOfB = line->facingA();
    endpointOfA = line->facingB();
  }
  wgA.wgSet({"peer", kb.pub.String(), "allowed-ips", "10.88.0.2/32", "endpoint", endpointOfB});
  wgB.wgSet({"peer", ka.pub.String(), "allowed-ips", "10.88.0.1/32", "endpoint", endpointOfA});
  a.run({"ip", "addr", "add", "10.88.0.1/24", "dev", ifA});
  b.run({"ip", "addr", "add", "10.88.0.2/24", "dev", ifB});
  a.run({"ip", "link", "set", ifA, "up"});
  b.run({"ip", "link", "set", ifB, "up"});
  pid_t pa = wgA.pid(), pb = wgB.pid();

  if (!b.enter()) return 1;
  KernelBulkServer server("10.88.0.2", kSinkPort);
  b.leave();
  if (!server.ok()) return std::fprintf(stderr, "kernel server failed\n"), 1;
  if (!a.enter()) return 1;
  Transfer kernel = [](BulkOp op, std::uint64_t bytes) { return kernelTransfer("10.88.0.2", kSinkPort, op, bytes); };
  CpuClock cpuA = [pa] { return pidCpuSeconds(pa); }, cpuB = [pb] { return pidCpuSeconds(pb); };
  auto dropsA0 = udpDropsByPort(a), dropsB0 = udpDropsByPort(b);
  auto run = [&](BulkOp op) {
    if (!delayed) {
      kernel(op, 8 * kMiB);
      return measure(kernel, op, o.mib * kMiB, o.rounds, cpuA, cpuB);
    }
    std::uint64_t bytes = delayedSize(kernel, op, o.delayedMib * kMiB);
    return bytes ? measure(kernel, op, bytes, o.delayedRounds, cpuA, cpuB) : Figures{};
  };
  out.up = run(BulkOp::Upload);
  printRow("wireguard-go A -> B (kernel TCP)", out.up, "A", "B");
  out.down = run(BulkOp::Download);
  printRow("wireguard-go A <- B (kernel TCP)", out.down, "A", "B");
  a.leave();
  printUdpDrops(dropsA0, udpDropsByPort(a), {{51820, "wireguard-go A"}});
  printUdpDrops(dropsB0, udpDropsByPort(b), {{51820, "wireguard-go B"}});
  if (line) printDelayLine("A <-> B:", *line);
  a.run({"ip", "link", "del", va});
  return 0;
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

void printGoals(const OursFigures& near, const PairFigures& pair, const OursFigures& far, const PairFigures& farPair,
                int delayMs) {
  std::printf("== goals (figures, not assertions)\n");
  auto ratio = [](const Figures& x, const Figures& y) { return x.ok && y.ok && y.median > 0 ? x.median / y.median : 0; };
  double up = ratio(near.peerUp, pair.up), down = ratio(near.peerDown, pair.down);
  std::printf("ours <-> ours vs the wireguard-go pair of this run: -> %.2fx, <- %.2fx   (goal >= 8x): %s\n", up, down,
              verdict(up >= 8 && down >= 8));
  int rtt = 2 * delayMs;
  bool each = far.peerUp.ok && far.peerDown.ok && far.peerUp.median >= 20 && far.peerDown.median >= 20;
  std::printf("at %d ms round trip, ours <-> ours: -> %.1f, <- %.1f MB/s   (goal >= 20 MB/s each way): %s\n", rtt,
              far.peerUp.median, far.peerDown.median, verdict(each));
  std::printf("at %d ms round trip, ours <-> wireguard-go: -> %.1f, <- %.1f MB/s; wireguard-go pair: -> %.1f, <- %.1f MB/s\n",
              rtt, far.wgUp.median, far.wgDown.median, farPair.up.median, farPair.down.median);
  // 12.3 was measured sending to wireguard-go, so that row is the one to compare.
  std::printf("CPU s/GB on our side sending to wireguard-go: %.2f   (before: 12.3; goal <= %.2f): %s\n",
              near.wgUp.nearCpuPerGB, 12.3 / 2, verdict(near.wgUp.ok && near.wgUp.nearCpuPerGB <= 12.3 / 2));
  std::printf("CPU s/GB on our side, ours <-> ours: sending %.2f, receiving %.2f; receiving from wireguard-go %.2f\n",
              near.peerUp.nearCpuPerGB, near.peerDown.nearCpuPerGB, near.wgDown.nearCpuPerGB);
  if (near.first)
    std::printf("Up to first byte: median %.2f ms   (goal < 5 ms): %s\n", near.first->firstByte,
                verdict(near.first->firstByte < 5));
  else
    std::printf("Up to first byte: no run succeeded\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return runPeerMode();
  std::string why = qvtest::namespaceUnavailableReason();
  if (!why.empty()) return std::fprintf(stderr, "tunnel_bench: %s\n", why.c_str()), 2;
  Options o;
  if (argc > 1) o.mib = std::stoull(argv[1]);
  if (argc > 2) o.rounds = std::stoi(argv[2]);
  if (argc > 3) o.delayMs = std::stoi(argv[3]);
  if (argc > 4) o.delayedMib = std::stoull(argv[4]);
  if (argc > 5) o.delayedRounds = std::stoi(argv[5]);
  // Which half to run: both (the default), "near" (no delay) or "far" (the
  // delay line), to compare one change side by side in less time.
  std::string parts = argc > 6 ? argv[6] : "both";
  if (parts != "both" && parts != "near" && parts != "far")
    return std::fprintf(stderr, "tunnel_bench: parts must be both, near or far\n"), 2;
  if (o.mib == 0 || o.rounds < 1 || o.delayMs < 1 || o.delayedMib < 4 || o.delayedRounds < 1)
    return std::fprintf(stderr, "tunnel_bench: MiB and rounds must be positive, delay >= 1 ms, delayed MiB >= 4\n"), 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  OursFigures near, far;
  PairFigures pair, farPair;
  std::printf("== no delay (%llu MiB per transfer, %d rounds, median (min..max); '->' is from the left side)\n",
              static_cast<unsigned long long>(o.mib), o.rounds);
  int rc = 0;
  if (parts != "far") {
    rc |= benchOurs(o, 0us, near);
    rc |= benchPair(o, 0us, pair);
  }
  if (parts == "near") return rc;
  std::printf("== %d ms round trip (delay line of %d ms each way; each transfer sized to ~%.0f s, at most %llu MiB; "
              "%d rounds)\n",
              2 * o.delayMs, o.delayMs, kDelayedSeconds, static_cast<unsigned long long>(o.delayedMib),
              o.delayedRounds);
  auto delay = std::chrono::microseconds(o.delayMs * 1000);
  rc |= benchOurs(o, delay, far);
  rc |= benchPair(o, delay, farPair);
  if (parts == "both") printGoals(near, pair, far, farPair, o.delayMs);
  return rc;
}

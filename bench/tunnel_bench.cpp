// Figures for the WireGuard transport (needs root; everything runs in network
// namespaces of its own):
//  1. bulk TCP from our userspace transport to a kernel sink behind
//     wireguard-go: MB/s and CPU seconds per GB;
//  2. the same transfer between two wireguard-go instances (kernel TCP on
//     both ends, two namespaces joined by a veth pair);
//  3. time from Up to the first byte over a new TCP connection to a fresh peer.
// Usage: tunnel_bench [MiB per transfer, default 256] [rounds of 3, default 10]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "netns.h"
#include "transport_fixture.h"
#include "tunnel/wireguard_transport.h"

namespace {

using namespace std::chrono_literals;
using qv::Result;
using qv::Task;
using qv::tunnel::WireGuardTransport;
namespace asio = boost::asio;
using SteadyClock = std::chrono::steady_clock;

constexpr std::uint16_t kSinkPort = 9000;

double processCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// user + system seconds of another process.
double pidCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  auto close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Accepts connections on ip:port and discards what arrives; on accept it
// first sends one byte (for the first-byte timing). Keeps its own CPU time.
class Sink {
 public:
  Sink(const std::string& ip, std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0;
    if (ok_) thread_ = std::thread([this] { loop(); });
  }
  ~Sink() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  bool ok() const { return ok_; }
  double cpu() const { return cpu_.load(); }
  std::uint64_t received() const { return received_.load(); }

 private:
  void loop() {
    std::vector<char> buf(1 << 16);
    std::vector<pollfd> fds;
    while (!stop_) {
      fds.assign(1, {fd_, POLLIN, 0});
      for (int c : conns_) fds.push_back({c, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 50) <= 0) {
        cpu_ = threadCpuSeconds();
        continue;
      }
      if (fds[0].revents) {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          (void)!write(c, "!", 1);
          conns_.push_back(c);
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        ssize_t n = read(fds[i].fd, buf.data(), buf.size());
        if (n > 0) {
          received_ += static_cast<std::uint64_t>(n);
        } else {
          close(fds[i].fd);
          conns_.erase(std::find(conns_.begin(), conns_.end(), fds[i].fd));
        }
      }
      cpu_ = threadCpuSeconds();
    }
    for (int c : conns_) close(c);
  }
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<double> cpu_{0};
  std::atomic<std::uint64_t> received_{0};
  std::vector<int> conns_;
  std::thread thread_;
};

Task<Result<double>> sendBulk(WireGuardTransport* t, std::string address, std::uint64_t bytes) {
  auto ex = co_await asio::this_coro::executor;
  auto s = co_await t->DialContext(qv::Context::withTimeout(qv::Context::background(), 60s, ex), "tcp", address);
  if (!s) co_return qv::fail(s.error());
  char first;
  auto [rec, rn] = co_await asio::async_read(*s, asio::buffer(&first, 1), qv::useTuple);
  if (rec) co_return qv::fail("read: " + rec.message());
  std::vector<std::uint8_t> buf(256 * 1024, 0x5A);
  auto start = SteadyClock::now();
  for (std::uint64_t left = bytes; left > 0;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
    auto [ec, w] = co_await asio::async_write(*s, asio::buffer(buf.data(), n), qv::useTuple);
    if (ec) co_return qv::fail("write: " + ec.message());
    left -= n;
  }
  s->close();
  co_return std::chrono::duration<double>(SteadyClock::now() - start).count();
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

template <class T>
Result<T> runOne(Task<Result<T>> task) {
  asio::io_context io;
  auto f = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return f.get();
}

void waitSinkTotal(const Sink& sink, std::uint64_t want) {
  for (int i = 0; i < 1000 && sink.received() < want; ++i) std::this_thread::sleep_for(10ms);
}

struct Figures {
  double mbps = 0, senderCpuPerGB = 0, receiverCpuPerGB = 0;
};

void print(const char* what, const Figures& f, const char* sender, const char* receiver) {
  std::printf("%-44s %8.1f MB/s   %s %.2f CPU s/GB   %s %.2f CPU s/GB\n", what, f.mbps, sender, f.senderCpuPerGB,
              receiver, f.receiverCpuPerGB);
}

// Our transport (userspace) to a sink behind wireguard-go, one namespace.
int benchOurs(std::uint64_t bytes, int rounds) {
  qvtest::NetNs ns("qvbench" + std::to_string(getpid()));
  if (!ns.ok()) return std::fprintf(stderr, "namespace failed\n"), 1;
  qvtest::WireguardGo wggo(ns, "wg0");
  qvtest::FakePeer their;
  if (!wggo.ok() || !wggo.setPrivateKey(their.priv.String(), 51820)) return std::fprintf(stderr, "wireguard-go failed\n"), 1;
  pid_t wgPid = wggo.pid();

  qvtest::TempDir dir;
  auto t = qv::tunnel::NewWireGuard(qvtest::netstackConfig(dir), qv::Logger(std::make_shared<qvtest::LogCapture>()));
  if (!t) return std::fprintf(stderr, "%s\n", t.error().text().c_str()), 1;
  std::string ourIP = (*t)->LocalIP().String(), farIP = ourIP == "10.77.250.2" ? "10.77.250.3" : "10.77.250.2";
  ns.run({"ip", "addr", "add", farIP + "/16", "dev", "wg0"});
  ns.run({"ip", "link", "set", "wg0", "up"});
  wggo.wgSet({"peer", (*t)->Advert().WGPublicKey, "allowed-ips", ourIP + "/32"});
  if (!ns.enter()) return std::fprintf(stderr, "setns failed\n"), 1;
  Sink sink(farIP, kSinkPort);
  if (!sink.ok()) return std::fprintf(stderr, "sink failed\n"), 1;
  (*t)->UpNow();
  (*t)->AddPeer("agent", their.advert(farIP, "127.0.0.1:51820"));
  std::string addr = farIP + ":" + std::to_string(kSinkPort);
  runOne(sendBulk(t->get(), addr, 8 << 20));  // warm up: handshake, windows
  waitSinkTotal(sink, 8 << 20);

  std::vector<double> mbps;
  double cpuOurs = 0, cpuTheirs = 0;
  std::uint64_t total = 0;
  for (int r = 0; r < rounds; ++r) {
    std::uint64_t before = sink.received();
    double p0 = processCpuSeconds(), s0 = sink.cpu(), w0 = pidCpuSeconds(wgPid);
    auto secs = runOne(sendBulk(t->get(), addr, bytes));
    if (!secs) return std::fprintf(stderr, "transfer: %s\n", secs.error().text().c_str()), 1;
    waitSinkTotal(sink, before + bytes);
    cpuOurs += (processCpuSeconds() - p0) - (sink.cpu() - s0);
    cpuTheirs += pidCpuSeconds(wgPid) - w0;
    total += bytes;
    mbps.push_back(bytes / *secs / 1e6);
  }
  std::sort(mbps.begin(), mbps.end());
  double gb = total / 1e9;
  print("ours (userspace) -> wireguard-go -> kernel", {mbps[mbps.size() / 2], cpuOurs / gb, cpuTheirs / gb},
        "ours", "wireguard-go");
  std::printf("%-44s min %.1f  max %.1f MB/s over %d rounds of %llu MiB\n", "", mbps.front(), mbps.back(), rounds,
              static_cast<unsigned long long>(bytes >> 20));

  // First byte after Up, each time with a fresh key (a peer wireguard-go has never seen).
  std::vector<FirstByte> firsts;
  (*t)->Down();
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
  std::sort(firsts.begin(), firsts.end(), [](auto& x, auto& y) { return x.firstByte < y.firstByte; });
  if (!firsts.empty()) {
    const FirstByte& m = firsts[firsts.size() / 2];
    std::printf("%-44s median %.2f ms  min %.2f  max %.2f  (%zu runs)\n", "Up to first byte, fresh peer", m.firstByte,
                firsts.front().firstByte, firsts.back().firstByte, firsts.size());
    std::printf("%-44s Up done %.2f ms, connected %.2f ms, first byte %.2f ms; next connection %.2f ms\n",
                "  median run:", m.up, m.connected, m.firstByte, m.second);
  }
  ns.leave();
  return 0;
}

// Two wireguard-go instances in two namespaces joined by a veth pair; the
// kernel's TCP on both ends.
int benchPair(std::uint64_t bytes, int rounds) {
  std::string suffix = std::to_string(getpid());
  qvtest::NetNs a("qvbA" + suffix), b("qvbB" + suffix);
  if (!a.ok() || !b.ok()) return std::fprintf(stderr, "namespaces failed\n"), 1;
  std::string va = "qvva" + suffix.substr(0, 6), vb = "qvvb" + suffix.substr(0, 6);
  a.run({"ip", "link", "add", va, "type", "veth", "peer", "name", vb, "netns", b.name()});
  a.run({"ip", "addr", "add", "192.168.77.1/24", "dev", va});
  b.run({"ip", "addr", "add", "192.168.77.2/24", "dev", vb});
  a.run({"ip", "link", "set", va, "up"});
  b.run({"ip", "link", "set", vb, "up"});
  qvtest::WireguardGo wgA(a, "wga"), wgB(b, "wgb");
  qvtest::FakePeer ka, kb;
  if (!wgA.ok() || !wgB.ok()) return std::fprintf(stderr, "wireguard-go failed\n"), 1;
  wgA.setPrivateKey(ka.priv.String(), 51820);
  wgB.setPrivateKey(kb.priv.String(), 51820);
  wgA.wgSet({"peer", kb.pub.String(), "allowed-ips", "10.88.0.2/32", "endpoint", "192.168.77.2:51820"});
  wgB.wgSet({"peer", ka.pub.String(), "allowed-ips", "10.88.0.1/32", "endpoint", "192.168.77.1:51820"});
  a.run({"ip", "addr", "add", "10.88.0.1/24", "dev", "wga"});
  b.run({"ip", "addr", "add", "10.88.0.2/24", "dev", "wgb"});
  a.run({"ip", "link", "set", "wga", "up"});
  b.run({"ip", "link", "set", "wgb", "up"});
  pid_t pa = wgA.pid(), pb = wgB.pid();

  if (!b.enter()) return 1;
  Sink sink("10.88.0.2", kSinkPort);
  b.leave();
  if (!sink.ok()) return std::fprintf(stderr, "sink failed\n"), 1;
  if (!a.enter()) return 1;

  auto sendKernel = [&](std::uint64_t n) -> double {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kSinkPort);
    inet_pton(AF_INET, "10.88.0.2", &to.sin_addr);
    timeval tv{30, 0};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return close(s), -1.0;
    char first;
    if (read(s, &first, 1) != 1) return close(s), -1.0;
    std::vector<char> buf(256 * 1024, 0x5A);
    auto start = SteadyClock::now();
    for (std::uint64_t left = n; left > 0;) {
      ssize_t w = send(s, buf.data(), std::min<std::uint64_t>(left, buf.size()), MSG_NOSIGNAL);
      if (w <= 0) return close(s), -1.0;
      left -= static_cast<std::uint64_t>(w);
    }
    close(s);
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
  };
  sendKernel(8 << 20);
  waitSinkTotal(sink, 8 << 20);
  std::vector<double> mbps;
  double cpuA = 0, cpuB = 0;
  std::uint64_t total = 0;
  for (int r = 0; r < rounds; ++r) {
    std::uint64_t before = sink.received();
    double a0 = pidCpuSeconds(pa), b0 = pidCpuSeconds(pb);
    double secs = sendKernel(bytes);
    if (secs < 0) return std::fprintf(stderr, "kernel transfer failed\n"), 1;
    waitSinkTotal(sink, before + bytes);
    cpuA += pidCpuSeconds(pa) - a0;
    cpuB += pidCpuSeconds(pb) - b0;
    total += bytes;
    mbps.push_back(bytes / secs / 1e6);
  }
  a.leave();
  std::sort(mbps.begin(), mbps.end());
  double gb = total / 1e9;
  print("wireguard-go -> wireguard-go (kernel TCP)", {mbps[mbps.size() / 2], cpuA / gb, cpuB / gb}, "sender wg-go",
        "receiver wg-go");
  std::printf("%-44s min %.1f  max %.1f MB/s over %d rounds of %llu MiB\n", "", mbps.front(), mbps.back(), rounds,
              static_cast<unsigned long long>(bytes >> 20));
  a.run({"ip", "link", "del", va});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string why = qvtest::namespaceUnavailableReason();
  if (!why.empty()) return std::fprintf(stderr, "tunnel_bench: %s\n", why.c_str()), 2;
  std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 256;
  int rounds = argc > 2 ? std::stoi(argv[2]) : 10;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rc = benchOurs(mib << 20, rounds);
  rc |= benchPair(mib << 20, rounds);
  return rc;
}

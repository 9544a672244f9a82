#include "wireguard/device.h"

#include <array>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wireguard/config.h"

namespace qv::wg {
namespace {

constexpr size_t kRecvBatch = 32;
constexpr size_t kRecvBufferSize = 65536;
constexpr int kSocketBufferBytes = 4 << 20;
constexpr int64_t kMaxSleepMs = 1000;

void sendTo(int fd, const Endpoint& to, Bytes datagram) {
  if (fd < 0) return;
  sockaddr_storage ss;
  socklen_t len = to.toSockaddr(ss);
  // Loss is part of UDP's contract; the protocol's timers recover.
  (void)::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&ss), len);
}

}  // namespace

// Sends through the current sockets; decrypted packets are not expected on
// this path (used for outbound packets and configuration).
class Device::SocketOutput : public EngineOutput {
 public:
  explicit SocketOutput(Device& d) : d_(d) {}
  void sendDatagram(const Endpoint& to, Bytes datagram) override {
    sendTo(to.addr.family == 4 ? d_.sockets_.v4 : d_.sockets_.v6, to, datagram);
  }
  void deliverPacket(Bytes packet) override {
    auto& b = d_.batch_;
    if (d_.batchUsed_ == b.size()) b.emplace_back();
    b[d_.batchUsed_++].assign(packet.begin(), packet.end());
  }

 private:
  Device& d_;
};

Device::Device(DeviceOptions opts)
    : opts_(std::move(opts)),
      clock_(opts_.clock ? *opts_.clock : systemClock_),
      engine_(clock_, [&] {
        EngineOptions e = opts_.engine;
        e.mtu = opts_.mtu;
        return e;
      }()) {}

Device::~Device() { close(); }

Result<Device::Sockets> Device::bindSockets(uint16_t port) {
  Sockets s;
  s.v4 = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.v4 < 0) return fail(Error::fromErrno(errno, "udp socket"));
  sockaddr_in a4{};
  a4.sin_family = AF_INET;
  a4.sin_port = htons(port);
  a4.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(s.v4, reinterpret_cast<sockaddr*>(&a4), sizeof a4) != 0) {
    Error e = Error::fromErrno(errno, "bind udp port " + std::to_string(port));
    closeSockets(s);
    return fail(e);
  }
  socklen_t len = sizeof a4;
  ::getsockname(s.v4, reinterpret_cast<sockaddr*>(&a4), &len);
  s.port = ntohs(a4.sin_port);

  // IPv6 on the same port when the system offers it; IPv4 alone is enough otherwise.
  s.v6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.v6 >= 0) {
    int one = 1;
    ::setsockopt(s.v6, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(s.port);
    a6.sin6_addr = in6addr_any;
    if (::bind(s.v6, reinterpret_cast<sockaddr*>(&a6), sizeof a6) != 0) {
      // The device reports in whole sentences; its owner logs them as they are.
      opts_.log.warn("ipv6 udp socket not bound on port " + std::to_string(s.port) + ": " +
                     Error::fromErrno(errno).text());
      ::close(s.v6);
      s.v6 = -1;
    }
  }
  for (int fd : {s.v4, s.v6}) {
    if (fd < 0) continue;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
  }
  return s;
}

void Device::closeSockets(Sockets& s) {
  if (s.v4 >= 0) ::close(s.v4);
  if (s.v6 >= 0) ::close(s.v6);
  s = Sockets{};
}

Error Device::ipcSet(std::string_view text) {
  auto cfg = parseSetConfig(text);
  if (!cfg) return cfg.error();
  std::lock_guard lock(mu_);
  if (closed_) return Error::make("device is closed");
  // Port 0 while up keeps the port the system already chose.
  if (cfg->listenPort && up_ && *cfg->listenPort != 0 && *cfg->listenPort != sockets_.port) {
    auto fresh = bindSockets(*cfg->listenPort);
    if (!fresh) return fresh.error();
    closeSockets(sockets_);
    sockets_ = *fresh;
    wake();
  }
  if (cfg->listenPort) configuredPort_ = *cfg->listenPort;
  SocketOutput out(*this);
  engine_.applyConfig(*cfg, out);
  wake();  // timers may have been armed
  return {};
}

Error Device::up() {
  std::lock_guard lock(mu_);
  if (closed_) return Error::make("device is closed");
  if (up_) return {};
  auto s = bindSockets(configuredPort_);
  if (!s) return s.error();
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    Error e = Error::fromErrno(errno, "eventfd");
    closeSockets(*s);
    return e;
  }
  sockets_ = *s;
  up_ = true;
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return {};
}

void Device::close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    running_ = false;
    wake();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mu_);
  engine_.wipe();
  closeSockets(sockets_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  up_ = false;
  for (auto& b : batch_) OPENSSL_cleanse(b.data(), b.size());
  batch_.clear();
}

uint16_t Device::listenPort() const {
  std::lock_guard lock(mu_);
  return up_ ? sockets_.port : 0;
}

void Device::wake() {
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
  }
}

bool Device::sendPacket(const uint8_t* data, size_t len) {
  std::lock_guard lock(mu_);
  if (!up_) return false;
  SocketOutput out(*this);
  SendResult r = engine_.sendPacket(Bytes(data, len), out);
  // A newly armed timer earlier than the I/O thread's wake-up must wake it.
  if (engine_.nextDeadline().count() < sleepingUntil_.load(std::memory_order_relaxed)) wake();
  return r == SendResult::Sent || r == SendResult::Queued;
}

void Device::setPacketHandler(PacketHandler handler) {
  std::lock_guard lock(handlerMu_);
  handler_ = std::move(handler);
}

std::vector<PeerStatus> Device::peers() const {
  std::lock_guard lock(mu_);
  return engine_.peers();
}

std::optional<PublicKey> Device::publicKey() const {
  std::lock_guard lock(mu_);
  return engine_.publicKey();
}

void Device::deliverBatch() {
  // Called without mu_; the batch is only touched by this thread between locks.
  std::lock_guard lock(handlerMu_);
  for (size_t i = 0; i < batchUsed_; ++i)
    if (handler_) handler_(std::span<const uint8_t>(batch_[i]));
  batchUsed_ = 0;
}

void Device::run() {
  // Left uninitialised on purpose: zero-filling megabytes of fresh pages at
  // start costs milliseconds before the first datagram is read. Only what
  // recvmmsg writes is ever touched, and only that is wiped at the end.
  std::unique_ptr<uint8_t[]> buffers(new uint8_t[kRecvBatch * kRecvBufferSize]);
  std::array<size_t, kRecvBatch> touched{};
  std::vector<mmsghdr> msgs(kRecvBatch);
  std::vector<iovec> iovs(kRecvBatch);
  std::vector<sockaddr_storage> addrs(kRecvBatch);

  while (running_) {
    int fds[2];
    {
      std::lock_guard lock(mu_);
      fds[0] = sockets_.v4;
      fds[1] = sockets_.v6;
      Nanos deadline = engine_.nextDeadline();
      Nanos now = clock_.now();
      int64_t ms = deadline == Nanos::max() ? kMaxSleepMs
                                            : std::clamp<int64_t>((deadline - now).count() / 1000000 + 1, 0, kMaxSleepMs);
      sleepingUntil_ = (now + std::chrono::milliseconds(ms)).count();
      pfdsTimeout_ = static_cast<int>(ms);
    }
    pollfd pfds[3] = {{wakeFd_, POLLIN, 0}, {fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    int n = ::poll(pfds, 3, pfdsTimeout_);
    if (n < 0 && errno != EINTR) {
      opts_.log.warn("udp poll failed: " + Error::fromErrno(errno).text());
      break;
    }
    if (n > 0 && (pfds[0].revents & POLLIN)) {
      uint64_t v;
      (void)!::read(wakeFd_, &v, sizeof v);
    }
    for (int i = 1; i <= 2; ++i) {
      if (pfds[i].fd < 0 || !(pfds[i].revents & POLLIN)) continue;
      for (;;) {
        for (size_t k = 0; k < kRecvBatch; ++k) {
          iovs[k] = {buffers.get() + k * kRecvBufferSize, kRecvBufferSize};
          msgs[k].msg_hdr = {};
          msgs[k].msg_hdr.msg_name = &addrs[k];
          msgs[k].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
          msgs[k].msg_hdr.msg_iov = &iovs[k];
          msgs[k].msg_hdr.msg_iovlen = 1;
        }
        int got = ::recvmmsg(pfds[i].fd, msgs.data(), kRecvBatch, MSG_DONTWAIT, nullptr);
        if (got <= 0) break;
        {
          std::lock_guard lock(mu_);
          SocketOutput out(*this);
          for (int k = 0; k < got; ++k) {
            touched[k] = std::max(touched[k], std::min<size_t>(msgs[k].msg_len, kRecvBufferSize));
            if (msgs[k].msg_hdr.msg_flags & MSG_TRUNC) continue;
            auto from = Endpoint::fromSockaddr(reinterpret_cast<sockaddr*>(&addrs[k]));
            if (!from) continue;
            engine_.receiveDatagram(*from, MutBytes(buffers.get() + k * kRecvBufferSize, msgs[k].msg_len), out);
          }
        }
        deliverBatch();
        if (static_cast<size_t>(got) < kRecvBatch) break;
      }
    }
    {
      std::lock_guard lock(mu_);
      SocketOutput out(*this);
      engine_.tick(out);
    }
    deliverBatch();
  }
  for (size_t k = 0; k < kRecvBatch; ++k) OPENSSL_cleanse(buffers.get() + k * kRecvBufferSize, touched[k]);
}

}  // namespace qv::wg

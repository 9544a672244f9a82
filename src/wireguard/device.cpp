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
// Full batches read back to back before the timers get their turn: a flood
// must not keep retries, keepalives and key expiry from running.
constexpr size_t kMaxBatchesPerPass = 8;
constexpr size_t kRecvBufferSize = 65536;
constexpr size_t kSendBatch = 512;  // datagrams per sendmmsg (the kernel takes up to 1024)
constexpr int kSocketBufferBytes = 4 << 20;
constexpr int64_t kMaxSleepMs = 1000;
constexpr int kSendStallMs = 5;  // waited per full socket buffer before the rest is dropped
constexpr int kMaxSendStalls = 3;

void setBufferSize(int fd, int forceOpt, int opt) {
  // The forcing form passes the system's ceiling (net.core.rmem_max), which is
  // often a fraction of a megabyte, but needs privileges; else the plain one.
  if (::setsockopt(fd, SOL_SOCKET, forceOpt, &kSocketBufferBytes, sizeof kSocketBufferBytes) != 0)
    ::setsockopt(fd, SOL_SOCKET, opt, &kSocketBufferBytes, sizeof kSocketBufferBytes);
}

}  // namespace

// What the engine produces under mu_: datagrams are queued and sent after
// mu_ is released; decrypted packets are collected for the packet handler.
class Device::SocketOutput : public EngineOutput {
 public:
  explicit SocketOutput(Device& d) : d_(d) {}
  void sendDatagram(const Endpoint& to, Bytes datagram) override { d_.queueDatagram(to, datagram); }
  // The engine delivers only while receiving, and it decrypts in place: the
  // packet lies in the I/O thread's receive buffer until its next read.
  void deliverPacket(Bytes packet) override { d_.batch_.push_back(packet); }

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
    setBufferSize(fd, SO_RCVBUFFORCE, SO_RCVBUF);
    setBufferSize(fd, SO_SNDBUFFORCE, SO_SNDBUF);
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
  {
    // flushMu_ first: the sockets may be replaced, and no flush may be
    // sending through them meanwhile.
    std::lock_guard flushing(flushMu_);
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
  }
  flushQueued();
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
  std::lock_guard flushing(flushMu_);
  std::lock_guard lock(mu_);
  engine_.wipe();
  closeSockets(sockets_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  up_ = false;
  batch_.clear();
  pendingUsed_ = 0;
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
  bool ok = queuePacket(data, len);
  flushQueued();
  return ok;
}

bool Device::queuePacket(const uint8_t* data, size_t len) {
  std::lock_guard lock(mu_);
  if (!up_) return false;
  SocketOutput out(*this);
  // A newly armed timer earlier than the I/O thread's wake-up must wake it.
  // Only the timers of the peer sent to can have moved: no scan of every
  // peer for every packet.
  Nanos deadline = Nanos::max();
  SendResult r = engine_.sendPacket(Bytes(data, len), out, &deadline);
  if (deadline.count() < sleepingUntil_.load(std::memory_order_relaxed)) wake();
  return r == SendResult::Sent || r == SendResult::Queued;
}

void Device::queueDatagram(const Endpoint& to, Bytes datagram) {
  if (pendingUsed_ == pending_.size()) pending_.emplace_back();
  Outgoing& o = pending_[pendingUsed_++];
  o.family = to.addr.family;
  o.toLen = to.toSockaddr(o.to);
  o.data.assign(datagram.begin(), datagram.end());
}

void Device::flushQueued() {
  std::lock_guard flushing(flushMu_);
  size_t n = 0;
  int fd4 = -1, fd6 = -1;
  {
    std::lock_guard lock(mu_);
    n = pendingUsed_;
    if (n == 0) return;
    // The emptied vector of the last flush takes the new datagrams; both
    // keep their buffers.
    pending_.swap(sending_);
    pendingUsed_ = 0;
    fd4 = sockets_.v4;
    fd6 = sockets_.v6;
  }
  for (size_t i = 0; i < n;) {
    int family = sending_[i].family;
    size_t j = i + 1;
    while (j < n && sending_[j].family == family && j - i < kSendBatch) ++j;
    sendRun(family == 4 ? fd4 : fd6, i, j - i);
    i = j;
  }
}

void Device::sendRun(int fd, size_t first, size_t count) {
  if (fd < 0) return;
  sendMsgs_.resize(count);
  sendIovs_.resize(count);
  for (size_t k = 0; k < count; ++k) {
    Outgoing& o = sending_[first + k];
    sendIovs_[k] = {o.data.data(), o.data.size()};
    sendMsgs_[k] = {};
    sendMsgs_[k].msg_hdr.msg_name = &o.to;
    sendMsgs_[k].msg_hdr.msg_namelen = o.toLen;
    sendMsgs_[k].msg_hdr.msg_iov = &sendIovs_[k];
    sendMsgs_[k].msg_hdr.msg_iovlen = 1;
  }
  size_t done = 0;
  int stalls = 0;
  while (done < count) {
    int r = ::sendmmsg(fd, sendMsgs_.data() + done, static_cast<unsigned>(count - done), MSG_DONTWAIT);
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) && stalls < kMaxSendStalls) {
      // The socket buffer is full: give the kernel a moment rather than
      // dropping a burst that TCP above would have to retransmit.
      ++stalls;
      pollfd p{fd, POLLOUT, 0};
      (void)::poll(&p, 1, kSendStallMs);
      continue;
    }
    // This datagram cannot go (no route and the like): lost, as on a wire;
    // the protocol's timers recover.
    ++done;
  }
}

void Device::setPacketHandler(PacketHandler handler) {
  if (!handler) return setBatchHandler(nullptr);
  setBatchHandler([h = std::move(handler)](std::span<const std::span<const uint8_t>> batch) {
    for (auto p : batch) h(p);
  });
}

void Device::setBatchHandler(BatchHandler handler) {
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
  if (batch_.empty()) return;
  {
    std::lock_guard lock(handlerMu_);
    if (handler_) handler_(batch_);
  }
  // The plaintext is not left in the receive buffers for the next reads.
  for (auto p : batch_) OPENSSL_cleanse(const_cast<uint8_t*>(p.data()), p.size());
  batch_.clear();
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
      for (size_t pass = 0; pass < kMaxBatchesPerPass; ++pass) {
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
        for (int k = 0; k < got; ++k) {
          touched[k] = std::max(touched[k], std::min<size_t>(msgs[k].msg_len, kRecvBufferSize));
          if (msgs[k].msg_hdr.msg_flags & MSG_TRUNC) continue;
          auto from = Endpoint::fromSockaddr(reinterpret_cast<sockaddr*>(&addrs[k]));
          if (!from) continue;
          // Taken per datagram, so a sender waits for one, not for a batch.
          std::lock_guard lock(mu_);
          SocketOutput out(*this);
          engine_.receiveDatagram(*from, MutBytes(buffers.get() + k * kRecvBufferSize, msgs[k].msg_len), out);
        }
        flushQueued();  // handshake answers, keepalives
        deliverBatch();
        if (static_cast<size_t>(got) < kRecvBatch) break;
      }
    }
    {
      std::lock_guard lock(mu_);
      SocketOutput out(*this);
      engine_.tick(out);
    }
    flushQueued();
  }
  for (size_t k = 0; k < kRecvBatch; ++k) OPENSSL_cleanse(buffers.get() + k * kRecvBufferSize, touched[k]);
}

}  // namespace qv::wg

#include "delay_line.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cpu_time.h"

namespace qvbench {

namespace {

bool parseAddress(const std::string& hostPort, sockaddr_in& out) {
  auto colon = hostPort.rfind(':');
  if (colon == std::string::npos) return false;
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<std::uint16_t>(std::stoi(hostPort.substr(colon + 1))));
  return inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &out.sin_addr) == 1;
}

std::string formatAddress(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  char ip[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

std::int64_t toNs(const timespec& ts) { return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec; }

// The wall clock, because the kernel stamps arrivals (SO_TIMESTAMPNS) with it.
std::int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return toNs(ts);
}

// When the kernel received the datagram; now when it did not say.
std::int64_t arrivalNs(msghdr& h) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec ts{};
      std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
      return toNs(ts);
    }
  return nowNs();
}

int boundSocket(const std::string& ip) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Room for the bursts of a fast sender while the thread is busy sending.
  int rcv = 32 << 20, snd = 8 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &rcv, sizeof rcv);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &snd, sizeof snd);
  // The delay counts from the arrival, not from when this thread got to it.
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// One direction: reads datagrams from `in`, queues them with their due time
// and sends them from `out` to `dest` when due.
class DelayLine::Direction {
 public:
  Direction(int in, int out, sockaddr_in dest, std::chrono::nanoseconds delay)
      : in_(in), out_(out), dest_(dest), delayNs_(delay.count()), data_(kSlots * kSlotSize), len_(kSlots), due_(kSlots) {
    thread_ = std::thread([this] { run(); });
    clock_ = threadCpuClock(thread_.native_handle());
  }
  ~Direction() {
    stop_ = true;
    thread_.join();
  }
  double cpuSeconds() const { return clockSeconds(clock_); }
  Stats stats() const {
    Stats s;
    s.packets = packets_, s.bytes = bytes_, s.peakQueuedBytes = peak_, s.queueFullWaits = fullWaits_;
    s.truncated = truncated_;
    return s;
  }

 private:
  // 16384 slots hold ~24 MB of full-size WireGuard datagrams: at 25 ms that
  // is ~950 MB/s in flight, more than any transfer here reaches.
  static constexpr std::size_t kSlots = 16384, kSlotSize = 2048;
  static constexpr unsigned kBatch = 64;

  std::uint8_t* slot(std::size_t i) { return data_.data() + i * kSlotSize; }

  void run() {
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    while (!stop_) {
      std::int64_t now = nowNs();
      while (count_ > 0 && due_[head_] <= now) sendDue(msgs, iov, now);
      bool full = count_ == kSlots;
      if (full) ++fullWaits_;
      std::int64_t waitNs = count_ > 0 ? due_[head_] - now : 50'000'000;
      timespec ts{static_cast<time_t>(waitNs / 1'000'000'000), static_cast<long>(waitNs % 1'000'000'000)};
      pollfd p{in_, static_cast<short>(full ? 0 : POLLIN), 0};
      if (ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & POLLIN)) receive(msgs, iov);
    }
  }

  // Sends the due datagrams at the head, up to one batch.
  void sendDue(mmsghdr* msgs, iovec* iov, std::int64_t now) {
    unsigned n = 0;
    for (; n < kBatch && n < count_; ++n) {
      std::size_t i = (head_ + n) % kSlots;
      if (due_[i] > now) break;
      iov[n] = {slot(i), len_[i]};
      msgs[n] = {};
      msgs[n].msg_hdr.msg_name = &dest_;
      msgs[n].msg_hdr.msg_namelen = sizeof dest_;
      msgs[n].msg_hdr.msg_iov = &iov[n];
      msgs[n].msg_hdr.msg_iovlen = 1;
    }
    int sent = sendmmsg(out_, msgs, n, 0);
    if (sent < 0 && errno == EINTR) return;
    if (sent <= 0) sent = 1;  // an error on the first datagram: it is lost, as on a real path
    for (int k = 0; k < sent; ++k) queued_ -= len_[(head_ + k) % kSlots];
    head_ = (head_ + sent) % kSlots;
    count_ -= sent;
  }

  // Reads what the socket has, up to a free queue.
  void receive(mmsghdr* msgs, iovec* iov) {
    while (count_ < kSlots) {
      std::size_t tail = (head_ + count_) % kSlots;
      unsigned n = static_cast<unsigned>(std::min<std::size_t>(kBatch, kSlots - count_));
      for (unsigned k = 0; k < n; ++k) {
        iov[k] = {slot((tail + k) % kSlots), kSlotSize};
        msgs[k] = {};
        msgs[k].msg_hdr.msg_iov = &iov[k];
        msgs[k].msg_hdr.msg_iovlen = 1;
        msgs[k].msg_hdr.msg_control = control_[k];
        msgs[k].msg_hdr.msg_controllen = sizeof control_[k];
      }
      int got = recvmmsg(in_, msgs, n, MSG_DONTWAIT, nullptr);
      if (got <= 0) return;
      for (int k = 0; k < got; ++k) {
        std::size_t i = (tail + k) % kSlots;
        // Never before the datagram ahead of it: the order stays as it came.
        std::int64_t due = std::max(arrivalNs(msgs[k].msg_hdr) + delayNs_, lastDue_);
        lastDue_ = due;
        len_[i] = static_cast<std::uint16_t>(std::min<unsigned>(msgs[k].msg_len, kSlotSize));
        if (msgs[k].msg_hdr.msg_flags & MSG_TRUNC) ++truncated_;
        due_[i] = due;
        queued_ += len_[i];
        bytes_ += len_[i];
      }
      packets_ += static_cast<std::uint64_t>(got);
      count_ += static_cast<std::size_t>(got);
      if (queued_ > peak_) peak_ = queued_;
      if (static_cast<unsigned>(got) < n) return;
    }
  }

  const int in_, out_;
  sockaddr_in dest_;
  const std::int64_t delayNs_;
  std::vector<std::uint8_t> data_;
  std::vector<std::uint16_t> len_;
  std::vector<std::int64_t> due_;
  std::size_t head_ = 0, count_ = 0;
  std::uint64_t queued_ = 0;
  std::int64_t lastDue_ = 0;
  alignas(cmsghdr) char control_[kBatch][CMSG_SPACE(sizeof(timespec))];
  std::atomic<std::uint64_t> packets_{0}, bytes_{0}, peak_{0}, fullWaits_{0}, truncated_{0};
  std::atomic<bool> stop_{false};
  clockid_t clock_{};
  std::thread thread_;
};

DelayLine::DelayLine(const std::string& bindIP, const std::string& a, const std::string& b,
                     std::chrono::microseconds oneWay) {
  sockaddr_in addrA{}, addrB{};
  if (!parseAddress(a, addrA) || !parseAddress(b, addrB)) return;
  fdA_ = boundSocket(bindIP);
  fdB_ = boundSocket(bindIP);
  if (fdA_ < 0 || fdB_ < 0) return;
  aToB_ = std::make_unique<Direction>(fdA_, fdB_, addrB, oneWay);
  bToA_ = std::make_unique<Direction>(fdB_, fdA_, addrA, oneWay);
  ok_ = true;
}

DelayLine::~DelayLine() {
  aToB_.reset();
  bToA_.reset();
  if (fdA_ >= 0) close(fdA_);
  if (fdB_ >= 0) close(fdB_);
}

std::string DelayLine::facingA() const { return formatAddress(fdA_); }
std::string DelayLine::facingB() const { return formatAddress(fdB_); }

double DelayLine::cpuSeconds() const {
  return (aToB_ ? aToB_->cpuSeconds() : 0) + (bToA_ ? bToA_->cpuSeconds() : 0);
}

DelayLine::Stats DelayLine::towardsB() const { return aToB_ ? aToB_->stats() : Stats{}; }
DelayLine::Stats DelayLine::towardsA() const { return bToA_ ? bToA_->stats() : Stats{}; }

}  // namespace qvbench

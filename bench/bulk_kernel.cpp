/*
 * Moves a counted run of filler bytes over blocking kernel sockets, both as a server on its own
 * thread and as a client that times one transfer. The server greets, decodes the request and then
 * drains or pours the count, while kernelTransfer() takes the opposite side and starts its clock
 * only once the greeting is in. The server's thread and its owner meet in stop_ and current_,
 * through which the destructor can break into a running transfer.
 */
#include "bulk_kernel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "cpu_time.h"

namespace qvbench {

namespace {

sockaddr_in address(const std::string& ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  return a;
}

bool readAll(int fd, void* data, std::size_t n) {
  auto* p = static_cast<char*>(data);
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t n) {
  auto* p = static_cast<const char*>(data);
  while (n > 0) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error; otherwise SIGPIPE would by
    // default end the whole process.
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads and drops count bytes.
bool drain(int fd, std::uint64_t count, std::vector<char>& buf) {
  while (count > 0) {
    ssize_t r = read(fd, buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(count, buf.size())));
    if (r <= 0) return false;
    count -= static_cast<std::uint64_t>(r);
  }
  return true;
}

bool pour(int fd, std::uint64_t count, const std::vector<char>& buf) {
  while (count > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buf.size()));
    if (!writeAll(fd, buf.data(), n)) return false;
    count -= n;
  }
  return true;
}

void setTimeouts(int fd, int seconds) {
  // The limit applies to each blocking call, not to the transfer: a peer that stalls this long
  // makes read or send fail, and the helpers return false.
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace

KernelBulkServer::KernelBulkServer(const std::string& ip, std::uint16_t port) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = address(ip, port);
  ok_ = bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listenFd_, 16) == 0;
  if (ok_) {
    thread_ = std::thread([this] { loop(); });
    clock_ = threadCpuClock(thread_.native_handle());
    clockSet_ = true;
  }
}

KernelBulkServer::~KernelBulkServer() {
  // The order matters: stop_ keeps the loop from serving again, shutdown wakes a blocked read or
  // send, and listenFd_ is closed only after the join because the loop still polls it.
  stop_ = true;
  int c = current_.load();
  if (c >= 0) shutdown(c, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  close(listenFd_);
}

double KernelBulkServer::cpuSeconds() const { return clockSet_ ? clockSeconds(clock_) : 0; }

void KernelBulkServer::loop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int c = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    current_ = c;
    // stop_ is tested again after current_ is set, so either the destructor sees this socket and
    // shuts it down, or this line sees the stop.
    if (!stop_) serve(c);
    current_ = -1;
    close(c);
  }
}

void KernelBulkServer::serve(int fd) {
  setTimeouts(fd, 60);
  std::uint8_t req[kRequestSize];
  BulkOp op{};
  std::uint64_t count = 0;
  if (!writeAll(fd, &kGreeting, 1) || !readAll(fd, req, sizeof req) || !decodeRequest(req, op, count)) return;
  std::vector<char> buf(kChunk, 0x5A);
  if (op == BulkOp::Upload) {
    if (drain(fd, count, buf)) writeAll(fd, &kUploadDone, 1);
  } else {
    pour(fd, count, buf);
  }
}

double kernelTransfer(const std::string& ip, std::uint16_t port, BulkOp op, std::uint64_t bytes) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  setTimeouts(s, 60);
  sockaddr_in to = address(ip, port);
  char greeting = 0, done = 0;
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 || !readAll(s, &greeting, 1)) return close(s), -1.0;
  std::uint8_t req[kRequestSize];
  encodeRequest(op, bytes, req);
  std::vector<char> buf(kChunk, 0x5A);
  auto start = std::chrono::steady_clock::now();
  // An upload counts only with the server's receipt, since send returns once the kernel has
  // buffered the data.
  bool ok = writeAll(s, req, sizeof req) &&
            (op == BulkOp::Upload ? pour(s, bytes, buf) && readAll(s, &done, 1) : drain(s, bytes, buf));
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(s);
  return ok ? secs : -1.0;
}

}  // namespace qvbench

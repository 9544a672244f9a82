// Both ends of a bulk transfer (bulk_request.h) over the kernel's TCP: the
// server that sits behind wireguard-go, and the client of the wireguard-go pair.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "bulk_request.h"

namespace qvbench {

// Listens on ip:port in the calling thread's namespace and serves one
// connection at a time on a thread of its own, whose CPU time it reports.
class KernelBulkServer {
 public:
  KernelBulkServer(const std::string& ip, std::uint16_t port);
  ~KernelBulkServer();
  KernelBulkServer(const KernelBulkServer&) = delete;
  KernelBulkServer& operator=(const KernelBulkServer&) = delete;
  bool ok() const { return ok_; }
  double cpuSeconds() const;

 private:
  void loop();
  void serve(int fd);
  int listenFd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> current_{-1};
  clockid_t clock_{};
  std::atomic<bool> clockSet_{false};
  std::thread thread_;
};

// One transfer from the calling thread's namespace: seconds from the request
// to the last byte (download) or to the server's receipt (upload); -1 on failure.
double kernelTransfer(const std::string& ip, std::uint16_t port, BulkOp op, std::uint64_t bytes);

}  // namespace qvbench

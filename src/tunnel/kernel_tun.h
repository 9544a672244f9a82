// The kernel TUN mode: a TUN interface whose packets the WireGuard device
// carries, and the interface's address and state (Linux only).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "transport/ip.h"
#include "wireguard/device.h"

namespace qv::tunnel {

class KernelTun {
 public:
  // Creates (or attaches to) the TUN interface with the name (a pattern such
  // as "qv%d" lets the kernel number it) and sets its MTU. Needs
  // CAP_NET_ADMIN in the calling thread's network namespace.
  static Result<std::unique_ptr<KernelTun>> create(const std::string& name, int mtu);
  ~KernelTun();
  KernelTun(const KernelTun&) = delete;
  KernelTun& operator=(const KernelTun&) = delete;

  // The interface's actual name, as the kernel reports it.
  Result<std::string> name() const;

  // Starts carrying packets: what the kernel sends into the TUN goes to the
  // device (a thread of this object reads it), what the device decrypts is
  // written to the TUN on the device's I/O thread. Once only.
  void attach(std::shared_ptr<wg::Device> device);

  // Detaches the device, stops the reader and closes the TUN, which removes
  // the interface. Idempotent; not from the device's I/O thread.
  void close();

 private:
  KernelTun(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}
  void readLoop();

  int fd_;
  int wakeFd_;
  std::atomic<bool> stop_{false};
  std::shared_ptr<wg::Device> device_;
  std::thread reader_;
};

// Gives the interface the address with the prefix length and brings it up.
// On other systems than Linux: "kernel TUN is supported on Linux only; use
// wireguard.netstack".
Result<void> configureLink(const std::string& ifName, const transport::IPAddr& addr, int prefixLength);

}  // namespace qv::tunnel

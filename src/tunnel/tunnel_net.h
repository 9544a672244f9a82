// One WireGuard device joined to one userspace TCP/IP stack: the IP packets
// the device decrypts go into the stack, the packets the stack sends go out
// through the device. On top, TCP over the tunnel as qv::Streams.
//
//   auto dev = std::make_shared<wg::Device>();
//   dev->ipcSet("private_key=...\nlisten_port=0\n"); dev->up();
//   auto net = TunnelNet::create(dev, {.address = "10.77.1.2", .prefixLength = 16});
//   auto s = co_await (*net)->dial(ctx, "10.77.3.4:8443");
//   auto l = (*net)->listen(8443);   // then co_await l->accept(ctx)
//
// Threading: every method may be called from any thread, except close()
// (and the destructor), which must not run on the device's I/O thread or
// inside the stack's output. The two directions of the join take no lock of
// their own:
//  - inbound, on the device's I/O thread, the packet is copied into lwIP's
//    queue (NetStack::input takes neither lwIP's core lock nor the device's);
//  - outbound, under lwIP's core lock, Device::sendPacket encrypts and sends
//    at once. It takes the device's lock, which the device never holds while
//    it hands packets to its handler, so the order is always core lock, then
//    device lock, and nothing waits the other way round.
// Only one TunnelNet (one NetStack) can exist per process at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"
#include "net/await.h"
#include "net/stream.h"
#include "netstack/net_stack.h"
#include "wireguard/device.h"

namespace qv::tunnel {

class TunnelNet {
 public:
  // Makes the stack with cfg and joins it to the device (up or not yet up).
  // The device is shared, not owned: close() detaches it but does not close it.
  static Result<std::shared_ptr<TunnelNet>> create(std::shared_ptr<wg::Device> device, const NetStackConfig& cfg);
  ~TunnelNet();
  TunnelNet(const TunnelNet&) = delete;
  TunnelNet& operator=(const TunnelNet&) = delete;

  // A TCP connection through the tunnel to "ip:port" (or "[ip6]:port"),
  // before ctx ends. After close(): "wireguard is not up".
  Task<Result<Stream>> dial(Ctx ctx, std::string hostPort);
  // Listens on a TCP port of the local tunnel address (0: any free port).
  Result<TcpListener> listen(std::uint16_t port);

  // Detaches the device, then shuts the stack down (open connections and
  // listeners fail with network_down) and releases it, so that a new
  // TunnelNet can be made. Idempotent.
  void close();

  const std::string& address() const { return address_; }
  // Packets that lwIP could not queue (diagnostics).
  std::uint64_t droppedInput() const;

 private:
  TunnelNet(std::shared_ptr<wg::Device> device, std::shared_ptr<NetStack> stack);
  std::shared_ptr<NetStack> currentStack() const;

  std::shared_ptr<wg::Device> device_;
  std::string address_;
  mutable std::mutex mu_;            // guards stack_
  std::shared_ptr<NetStack> stack_;  // null once closed
};

}  // namespace qv::tunnel

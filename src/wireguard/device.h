// A WireGuard device: the protocol engine on UDP sockets with an I/O thread of
// its own. The owner hands it outbound IP packets and receives the decrypted
// inbound ones through a callback; configuration is the "set" text of the
// WireGuard configuration protocol.
//
// Threading: every public method may be called from any thread, except that
// the packet handler runs on the device's I/O thread and must not call
// setPacketHandler or close (it may call sendPacket).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "wireguard/engine.h"

namespace qv::wg {

struct DeviceOptions {
  size_t mtu = 1420;
  EngineOptions engine;             // its mtu is replaced by the one above
  const Clock* clock = nullptr;     // null: the system clock
  Logger log = Logger().with("component", "wireguard");
};

class Device {
 public:
  using PacketHandler = std::function<void(std::span<const uint8_t>)>;

  explicit Device(DeviceOptions opts = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Applies a "set" text as a whole: a text that does not parse, or whose new
  // listen_port cannot be bound, changes nothing.
  Error ipcSet(std::string_view text);

  // Binds the UDP sockets (IPv4, and IPv6 where the system has it) on the
  // configured port and starts the I/O thread. Up while up does nothing.
  Error up();
  // Stops the I/O thread, closes the sockets and wipes every key. Final.
  void close();

  // The bound UDP port; 0 while not up.
  uint16_t listenPort() const;

  // Encrypts and sends one IP packet to the peer whose allowed IPs hold its
  // destination, queueing it while a handshake runs. False when the packet is
  // dropped (not IP, no peer for it, device not up).
  bool sendPacket(const uint8_t* data, size_t len);

  void setPacketHandler(PacketHandler handler);

  std::vector<PeerStatus> peers() const;
  std::optional<PublicKey> publicKey() const;

 private:
  class SocketOutput;
  struct Sockets {
    int v4 = -1;
    int v6 = -1;
    uint16_t port = 0;
  };

  Result<Sockets> bindSockets(uint16_t port);
  static void closeSockets(Sockets& s);
  void run();
  void wake();
  void deliverBatch();

  DeviceOptions opts_;
  SystemClock systemClock_;
  const Clock& clock_;

  mutable std::mutex mu_;  // guards engine_, sockets_, configuredPort_, state
  Engine engine_;
  Sockets sockets_;
  uint16_t configuredPort_ = 0;
  bool up_ = false;
  bool closed_ = false;

  std::atomic<bool> running_{false};
  std::atomic<int64_t> sleepingUntil_{0};  // the I/O thread's next wake-up, in clock nanoseconds
  int wakeFd_ = -1;
  int pfdsTimeout_ = 0;  // I/O thread only
  std::thread thread_;

  std::mutex handlerMu_;
  PacketHandler handler_;

  // Decrypted packets collected under mu_ and handed out after it is released.
  std::vector<std::vector<uint8_t>> batch_;
  size_t batchUsed_ = 0;
};

}  // namespace qv::wg

// A WireGuard device: the protocol engine on UDP sockets with an I/O thread of
// its own. The owner hands it outbound IP packets and receives the decrypted
// inbound ones through a callback; configuration is the "set" text of the
// WireGuard configuration protocol.
//
// Threading: every public method may be called from any thread, except that
// the packet handler runs on the device's I/O thread and must not call
// setPacketHandler or close (it may call sendPacket).
#pragma once

#include <sys/socket.h>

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
  // The decrypted packets of one received burst; each span is valid only
  // during the call.
  using BatchHandler = std::function<void(std::span<const std::span<const uint8_t>>)>;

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
  // The same, but the sealed datagram waits until flushQueued(): a burst of
  // packets leaves in one system call, and a caller holding a lock of its own
  // can seal under it and send after releasing it.
  bool queuePacket(const uint8_t* data, size_t len);
  // Sends every queued datagram, in the order they were sealed.
  void flushQueued();

  // Where decrypted packets go: one call per packet, or one per burst.
  void setPacketHandler(PacketHandler handler);
  void setBatchHandler(BatchHandler handler);

  std::vector<PeerStatus> peers() const;
  std::optional<PublicKey> publicKey() const;

 private:
  class SocketOutput;
  struct Sockets {
    int v4 = -1;
    int v6 = -1;
    uint16_t port = 0;
  };
  // A sealed datagram waiting to be sent; the buffers are reused.
  struct Outgoing {
    int family = 4;
    sockaddr_storage to{};
    socklen_t toLen = 0;
    std::vector<uint8_t> data;
  };

  Result<Sockets> bindSockets(uint16_t port);
  static void closeSockets(Sockets& s);
  void run();
  void wake();
  void deliverBatch();
  void queueDatagram(const Endpoint& to, Bytes datagram);  // under mu_
  void sendRun(int fd, size_t first, size_t count);        // under flushMu_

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
  BatchHandler handler_;

  // Decrypted packets of the current burst, collected under mu_ and handed
  // out after it is released. They point into the I/O thread's receive
  // buffers (the engine decrypts in place), valid until the next read.
  std::vector<std::span<const uint8_t>> batch_;

  // Sealed datagrams: queued under mu_, sent under flushMu_ (which is taken
  // before mu_ and keeps one flush's datagrams ahead of the next one's, and
  // keeps the sockets open while they are in use).
  std::mutex flushMu_;
  std::vector<Outgoing> pending_;  // guarded by mu_
  size_t pendingUsed_ = 0;         // guarded by mu_
  std::vector<Outgoing> sending_;  // guarded by flushMu_
  std::vector<mmsghdr> sendMsgs_;  // guarded by flushMu_
  std::vector<iovec> sendIovs_;    // guarded by flushMu_
};

}  // namespace qv::wg

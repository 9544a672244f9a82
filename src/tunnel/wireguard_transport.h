// The WireGuard transport: the console's key and tunnel address, a WireGuard
// device with every agent installed as a peer from its advertisement, and TCP
// connections to the agents' tunnel addresses. In userspace mode (Netstack)
// the device's packets go to and from a userspace TCP/IP stack, so no kernel
// interface, route or root is needed; the kernel TUN mode works on Linux only.
//
// Threading: every operation may be called from any thread. `mu` serialises
// Up, Down, the installing part of AddPeer, and RemovePeer, and is held for
// the whole of Up; DialContext holds it only to read `tnet`. Lock order:
// `mu`, then the peer table's readers-writer lock. Up and AddPeer may block
// on a host-name lookup of a peer's endpoint while holding `mu`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "net/await.h"
#include "net/stream.h"
#include "transport/keys.h"
#include "transport/transport.h"
#include "tunnel/kernel_tun.h"
#include "tunnel/peer_table.h"
#include "tunnel/tunnel_net.h"
#include "tunnel/wireguard_config.h"
#include "wireguard/device.h"

namespace qv::tunnel {

// One peer as the running device holds it (for diagnostics and tests).
struct DevicePeer {
  std::string publicKey;  // base64
  std::string endpoint;   // ip:port, or empty while unknown
  std::vector<std::string> allowedIPs;
  int keepalive = 0;
  bool handshakeDone = false;
  std::uint64_t rxBytes = 0, txBytes = 0;
};

class WireGuardTransport : public transport::Transport {
 public:
  // Use NewWireGuard.
  WireGuardTransport(WireGuardConfig cfg, transport::Key priv, transport::IPAddr local, Logger log);
  ~WireGuardTransport() override;

  // Remembers the peer and, when the device runs, installs it now. Errors:
  // the advert's Validate messages; "peer %s uses %q, we use wireguard";
  // "peer %s tunnel ip %s is outside our subnet %s (both agents must use the
  // same wireguard.subnet)"; "peer %s has our own tunnel ip %s"; "peer %s has
  // the tunnel ip %s of peer %s" (two peers on one address would take each
  // other's traffic); and those of installing: "peer %s endpoint: %w",
  // "install peer %s: %w", a bad key.
  Result<void> AddPeer(const std::string& name, const transport::Advert& advert) override;
  transport::Advert Advert() const override;
  // Closes the device (and its stack or TUN); peers stay remembered.
  Result<void> Down() override;
  transport::IPAddr LocalIP() const override { return local; }
  transport::Mode Mode() const override { return transport::Mode(transport::kModeWireGuard); }
  std::optional<transport::IPAddr> PeerIP(const std::string& name) const override;
  // The name of the remembered peer with this tunnel address, if any.
  std::optional<std::string> PeerWithTunnelIP(const std::string& tunnelIP) const;
  Result<void> RemovePeer(const std::string& name) override;

  // Starts the device and installs every remembered peer; does nothing when
  // it already runs. The context is accepted, not consulted. Runs to its end
  // without suspending. Errors: "create userspace network: %w", "create TUN
  // %s (needs root or CAP_NET_ADMIN and /dev/net/tun): %w", "tun name: %w",
  // "configure wireguard: %w", "start wireguard: %w", and configureLink's.
  Task<Result<void>> Up(Ctx ctx);
  // The same, for callers outside a coroutine.
  Result<void> UpNow();

  // A TCP connection through the tunnel (network "tcp", "tcp4" or "tcp6";
  // address "tunnel-ip:port"). While the userspace device is down: "wireguard
  // is not up". In kernel mode the system's own TCP is used.
  Task<Result<Stream>> DialContext(Ctx ctx, std::string network, std::string address);

  // Userspace mode: listens on a TCP port of the tunnel address (for a side
  // that answers over the tunnel). "wireguard is not up" while down.
  Result<TcpListener> Listen(std::uint16_t port);

  // The UDP port the running device is bound to; 0 while down.
  std::uint16_t BoundPort() const;
  // The peers of the running device; empty while down.
  std::vector<DevicePeer> DevicePeers() const;
  // Called with every peer text (install and removal) just before it is sent
  // to the device, under `mu`. For tests; the interface text with the
  // private key is never passed.
  void setPeerTextObserver(std::function<void(const std::string&)> observer);

  const WireGuardConfig& config() const { return cfg; }

 private:
  Result<void> upLocked();
  void closeDeviceLocked();
  Result<void> applyPeerLocked(const std::string& name, const transport::Advert& advert);
  Error sendPeerTextLocked(const std::string& text);

  // Set at construction, read-only afterwards.
  const WireGuardConfig cfg;
  const transport::Key priv;
  const transport::IPAddr local;
  const Logger log;

  mutable std::mutex mu;  // guards dev, ifName, tnet, tun, peerKeys, observer
  std::shared_ptr<wg::Device> dev;
  std::string ifName;
  std::shared_ptr<TunnelNet> tnet;  // userspace mode
  std::unique_ptr<KernelTun> tun;   // kernel mode
  std::map<std::string, transport::Key> peerKeys;
  std::function<void(const std::string&)> observer;

  PeerTable peerTable;
};

// Builds the transport from the settings; opens nothing on the network.
// Errors: "wireguard key: %w"; DeriveTunnelIP's unchanged;
// "wireguard.public_endpoint must be host:port, got %q". Records go to
// log with component=wireguard.
Result<std::unique_ptr<WireGuardTransport>> NewWireGuard(WireGuardConfig cfg, const Logger& log = Logger());

}  // namespace qv::tunnel

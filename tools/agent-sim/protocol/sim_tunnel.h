// The agent's end of the tunnel: its WireGuard device joined to the
// userspace TCP/IP stack, with the paired agents and consoles as peers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "net/await.h"
#include "net/stream.h"
#include "netstack/tcp_listener.h"
#include "transport/keys.h"
#include "transport/transport.h"
#include "tunnel/tunnel_net.h"
#include "wireguard/device.h"

namespace qv::sim {

class SimTunnel {
 public:
  // Brings the device up on the UDP port (0: the system picks one) with the
  // tunnel address in a /16.
  static Result<std::unique_ptr<SimTunnel>> start(const transport::Key& privateKey, const std::string& tunnelIP,
                                                  std::uint16_t udpPort);
  ~SimTunnel();

  std::uint16_t udpPort() const;
  const std::string& tunnelIP() const { return tunnelIP_; }

  // Installs (or replaces) the peer of that name: its key, its tunnel
  // address as the only allowed address and, when it advertises one, its
  // endpoint with a keepalive so the path stays open.
  Result<void> addPeer(const std::string& name, const transport::Advert& advert);

  Task<Result<Stream>> dial(Ctx ctx, std::string hostPort);
  Result<TcpListener> listen(std::uint16_t port);
  void close();

 private:
  SimTunnel(std::shared_ptr<wg::Device> dev, std::shared_ptr<tunnel::TunnelNet> net, std::string tunnelIP);

  std::shared_ptr<wg::Device> dev_;
  std::shared_ptr<tunnel::TunnelNet> net_;
  std::string tunnelIP_;
  std::mutex mu_;
  std::map<std::string, transport::Key> peerKeys_;
};

}  // namespace qv::sim

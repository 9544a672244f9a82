/*
 * Runs a WireGuard device under a userspace network stack and keeps its peer list in step with the
 * pairings. start configures the device, brings it up and only then puts the network on top, so an
 * object exists only when all of that worked. dial and listen go through the network, while
 * addPeer talks to the device. peerKeys_ remembers the key last installed under each name, because
 * the device knows peers by key alone.
 */
#include "protocol/sim_tunnel.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include "net/tcp_stream.h"

namespace qv::sim {

namespace {
constexpr int kKeepaliveSeconds = 25;
}  // namespace

SimTunnel::SimTunnel(std::shared_ptr<wg::Device> dev, std::shared_ptr<tunnel::TunnelNet> net, std::string tunnelIP)
    : dev_(std::move(dev)), net_(std::move(net)), tunnelIP_(std::move(tunnelIP)) {}

SimTunnel::~SimTunnel() { close(); }

Result<std::unique_ptr<SimTunnel>> SimTunnel::start(const transport::Key& privateKey, const std::string& tunnelIP,
                                                    std::uint16_t udpPort) {
  auto dev = std::make_shared<wg::Device>();
  // The device takes its settings as key=value lines, with keys in hex.
  std::string cfg = "private_key=" + privateKey.HexString() + "\nlisten_port=" + std::to_string(udpPort) + "\n";
  if (Error e = dev->ipcSet(cfg)) return fail(Error::wrap("configure wireguard", e));
  if (Error e = dev->up()) return fail(Error::wrap("start wireguard", e));
  NetStackConfig nc;
  nc.address = tunnelIP;
  nc.prefixLength = 16;
  auto net = tunnel::TunnelNet::create(dev, nc);
  if (!net) {
    // No SimTunnel exists yet whose destructor would close the device.
    dev->close();
    return fail(Error::wrap("create userspace network", net.error()));
  }
  return std::unique_ptr<SimTunnel>(new SimTunnel(dev, std::move(*net), tunnelIP));
}

// Asks the device, so a start with port 0 yields the port really in use.
std::uint16_t SimTunnel::udpPort() const { return dev_->listenPort(); }

Result<void> SimTunnel::addPeer(const std::string& name, const transport::Advert& advert) {
  // All checks on the advert come before the device is touched, so a refused advert leaves the
  // peer installed earlier as it was.
  if (auto v = advert.Validate(); !v) return fail(v.error());
  if (advert.Mode != transport::kModeWireGuard) return fail("peer " + name + " uses \"" + advert.Mode + "\", we use wireguard");
  if (advert.TunnelIP == tunnelIP_) return fail("peer " + name + " has our own tunnel ip " + advert.TunnelIP);
  auto key = transport::ParseKey(advert.WGPublicKey);
  if (!key) return fail(key.error());
  std::string endpoint;
  if (!advert.WGEndpoint.empty()) {
    std::string host, port;
    if (!splitHostPort(advert.WGEndpoint, host, port)) return fail("peer " + name + " endpoint: bad address");
    boost::system::error_code ec;
    auto ip = boost::asio::ip::make_address(host, ec);
    // Stand-in agents only ever talk to this machine.
    if (ec || !ip.is_loopback()) return fail("peer " + name + " endpoint: only loopback endpoints are used here");
    endpoint = advert.WGEndpoint;
  }
  std::lock_guard lk(mu_);
  auto old = peerKeys_.find(name);
  // A new key would be a second peer to the device, so the one under the old key is removed first.
  if (old != peerKeys_.end() && old->second != *key)
    (void)dev_->ipcSet("public_key=" + old->second.HexString() + "\nremove=true\n");
  std::string cfg = "public_key=" + key->HexString() + "\nreplace_allowed_ips=true\nallowed_ip=" + advert.TunnelIP + "/32\n";
  // Without an endpoint the device learns the address from the peer's own handshake.
  if (!endpoint.empty())
    cfg += "endpoint=" + endpoint + "\npersistent_keepalive_interval=" + std::to_string(kKeepaliveSeconds) + "\n";
  if (Error e = dev_->ipcSet(cfg)) return fail(Error::wrap("install peer " + name, e));
  peerKeys_[name] = *key;
  return {};
}

Task<Result<Stream>> SimTunnel::dial(Ctx ctx, std::string hostPort) { co_return co_await net_->dial(ctx, hostPort); }

Result<TcpListener> SimTunnel::listen(std::uint16_t port) { return net_->listen(port); }

// The destructor calls this again after an explicit close, so both closes must bear repeating.
void SimTunnel::close() {
  if (net_) net_->close();
  if (dev_) dev_->close();
}

}  // namespace qv::sim

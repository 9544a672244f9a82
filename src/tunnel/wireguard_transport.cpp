/*
 * Runs the WireGuard side of the tunnel over either a userspace TCP/IP stack or a kernel TUN.
 * NewWireGuard prepares the key and local address without starting anything; coming up builds the
 * device and installs every remembered peer, and going down closes it but keeps the table. Adding
 * or removing a peer changes the table first, then the running device if there is one. The mutex
 * mu covers the device, the network objects, the installed keys and the observer; methods named
 * Locked expect it to be held. Dialing and listening copy a shared pointer under mu and work on it
 * after release.
 */
#include "tunnel/wireguard_transport.h"

#include "net/tcp_stream.h"
#include "base/quote.h"
#include "tunnel/device_text.h"
#include "tunnel/endpoint.h"

namespace qv::tunnel {

namespace {

constexpr const char* kNetstackName = "netstack";

Task<Result<Stream>> failedDial(Error e) { co_return fail(std::move(e)); }

bool inSubnet(const transport::IPAddr& ip, const transport::Prefix& subnet) {
  transport::Prefix p{ip, subnet.bits};
  return ip.Is4() && subnet.addr.Is4() && p.Masked() == subnet.Masked();
}

}  // namespace

Result<std::unique_ptr<WireGuardTransport>> NewWireGuard(WireGuardConfig cfg, const Logger& log) {
  cfg.setDefaults();
  auto priv = transport::LoadOrCreatePrivateKey(cfg.PrivateKeyPath);
  if (!priv) return fail(Error::wrap("wireguard key", priv.error()));
  // The address follows from the key, so replacing the key file also moves this side to another
  // tunnel address.
  auto local = transport::DeriveTunnelIP(cfg.Subnet, priv->PublicKey());
  if (!local) return fail(local.error());
  // The text goes into the advertisement unchanged, so a malformed one is refused before a
  // transport exists.
  if (!cfg.PublicEndpoint.empty() && !transport::looksLikeHostPort(cfg.PublicEndpoint))
    return fail("wireguard.public_endpoint must be host:port, got " + quote(cfg.PublicEndpoint));
  return std::make_unique<WireGuardTransport>(std::move(cfg), *priv, *local, log.with("component", "wireguard"));
}

WireGuardTransport::WireGuardTransport(WireGuardConfig c, transport::Key p, transport::IPAddr l, Logger lg)
    : cfg(std::move(c)), priv(p), local(l), log(std::move(lg)) {}

WireGuardTransport::~WireGuardTransport() {
  std::lock_guard lk(mu);
  closeDeviceLocked();
}

// Uses only values settled at construction and so takes no lock. WGPort is the configured port: it
// stays 0 when the system chooses one, and BoundPort() tells the real one.
transport::Advert WireGuardTransport::Advert() const {
  transport::Advert a;
  a.Mode = transport::Mode(transport::kModeWireGuard);
  a.TunnelIP = local.String();
  a.WGPublicKey = priv.PublicKey().String();
  a.WGEndpoint = cfg.PublicEndpoint;
  a.WGPort = cfg.ListenPort;
  a.ControlPort = cfg.ControlPort;
  return a;
}

std::optional<transport::IPAddr> WireGuardTransport::PeerIP(const std::string& name) const {
  auto advert = peerTable.get(name);
  if (!advert) return std::nullopt;
  // Adverts are validated before they enter the table.
  return transport::IPAddr::Parse(advert->TunnelIP);
}

std::optional<std::string> WireGuardTransport::PeerWithTunnelIP(const std::string& tunnelIP) const {
  return peerTable.holderOf(tunnelIP, "");
}

// The work is done without suspending, including the lookups of peer endpoints, so the awaiting
// thread is occupied until it ends.
Task<Result<void>> WireGuardTransport::Up(Ctx) { co_return UpNow(); }

Result<void> WireGuardTransport::UpNow() {
  std::lock_guard lk(mu);
  return upLocked();
}

Result<void> WireGuardTransport::upLocked() {
  // Already up counts as success and leaves the device and its peers untouched.
  if (dev) return {};

  wg::DeviceOptions opts;
  opts.mtu = static_cast<size_t>(cfg.MTU);
  // The device reports only problems, in whole sentences: WARN, no attributes.
  opts.log = log;
  auto device = std::make_shared<wg::Device>(std::move(opts));

  // Everything is built in locals and moved to the members only when all steps have worked. A
  // failure on the way leaves the transport down, and Up can be tried again.
  std::shared_ptr<TunnelNet> net;
  std::unique_ptr<KernelTun> kernelTun;
  std::string name;
  if (cfg.Netstack) {
    NetStackConfig sc;
    sc.address = local.String();
    sc.prefixLength = cfg.Subnet.bits;
    sc.mtu = cfg.MTU;
    auto made = TunnelNet::create(device, sc);
    if (!made) return fail(Error::wrap("create userspace network", made.error()));
    net = std::move(*made);
    name = kNetstackName;
  } else {
    auto made = KernelTun::create(cfg.InterfaceName, cfg.MTU);
    if (!made)
      return fail(Error::wrap("create TUN " + cfg.InterfaceName + " (needs root or CAP_NET_ADMIN and /dev/net/tun)",
                              made.error()));
    kernelTun = std::move(*made);
    // The configured name may be a pattern, so the later address setup needs the name the kernel
    // reports.
    auto actual = kernelTun->name();
    if (!actual) {
      kernelTun->close();
      return fail(Error::wrap("tun name", actual.error()));
    }
    name = *actual;
    kernelTun->attach(device);
  }

  // Undoes a partial start in the same order as closeDeviceLocked: the packet source is detached
  // before the device closes.
  auto closeAll = [&] {
    if (net) net->close();
    if (kernelTun) kernelTun->close();
    device->close();
  };
  // This text holds the private key, so it is wiped right after the device has read it, before the
  // result is even looked at.
  std::string setup = interfaceText(priv, cfg.ListenPort);
  Error configured = device->ipcSet(setup);
  wipeText(setup);
  if (configured) {
    closeAll();
    return fail(Error::wrap("configure wireguard", configured));
  }
  if (Error e = device->up()) {
    closeAll();
    return fail(Error::wrap("start wireguard", e));
  }
  // The userspace stack received its address and prefix length in its configuration; only a kernel
  // interface has to be given them here.
  if (!cfg.Netstack) {
    if (auto r = configureLink(name, local, cfg.Subnet.bits); !r) {
      closeAll();
      return r;
    }
  }

  // The members must be set before the peers are restored, because sendPeerTextLocked reaches the
  // device through dev.
  dev = std::move(device);
  ifName = name;
  tnet = std::move(net);
  tun = std::move(kernelTun);

  // One peer that fails, for instance on a host name lookup, is logged and passed over so that the
  // others still come up. It stays in the table and gets another try at the next start.
  for (const auto& [peer, advert] : peerTable.snapshot()) {
    if (auto r = applyPeerLocked(peer, advert); !r)
      log.warn("restore peer failed", {{"peer", peer}, {"err", r.error()}});
  }
  log.info("wireguard up", {{"interface", ifName},
                            {"tunnel_ip", local.String()},
                            {"listen_port", cfg.ListenPort},
                            {"public_key", priv.PublicKey().String()}});
  return {};
}

void WireGuardTransport::closeDeviceLocked() {
  // Detach first, so nothing hands the device a packet while it closes.
  if (tnet) tnet->close();
  if (tun) tun->close();
  if (dev) dev->close();
  tnet.reset();
  tun.reset();
  dev.reset();
}

Result<void> WireGuardTransport::Down() {
  std::lock_guard lk(mu);
  if (!dev) return {};
  closeDeviceLocked();
  // closeDeviceLocked leaves ifName alone, so it can still be logged here.
  log.info("wireguard down", {{"interface", ifName}});
  return {};
}

// Checks that need no shared state run before the lock is taken. If the device then refuses the
// peer, the error is returned but the advert remains in the table for the next start.
Result<void> WireGuardTransport::AddPeer(const std::string& name, const transport::Advert& advert) {
  if (auto r = advert.Validate(); !r) return r;
  if (advert.Mode != transport::kModeWireGuard)
    return fail("peer " + name + " uses " + quote(advert.Mode) + ", we use wireguard");
  auto ip = transport::IPAddr::Parse(advert.TunnelIP);
  if (!ip || !inSubnet(*ip, cfg.Subnet))
    return fail("peer " + name + " tunnel ip " + advert.TunnelIP + " is outside our subnet " + cfg.Subnet.String() +
                " (both agents must use the same wireguard.subnet)");
  if (*ip == local) return fail("peer " + name + " has our own tunnel ip " + advert.TunnelIP);

  // Held from the address check to the insertion; otherwise two concurrent calls could both claim
  // the same tunnel address.
  std::lock_guard lk(mu);
  // The peer's own entry is left out of the search, so adding it again with an unchanged address
  // succeeds.
  if (auto holder = peerTable.holderOf(advert.TunnelIP, name))
    return fail("peer " + name + " has the tunnel ip " + advert.TunnelIP + " of peer " + *holder);
  peerTable.set(name, advert);
  if (!dev) return {};
  return applyPeerLocked(name, advert);
}

// Needs dev to be set. The observer sees peer texts only, as the text with the private key goes
// straight to the device. It runs with mu held and must not call back into methods that lock it.
Error WireGuardTransport::sendPeerTextLocked(const std::string& text) {
  if (observer) observer(text);
  return dev->ipcSet(text);
}

// Installs or updates one peer on the running device, for AddPeer as well as for a start. The
// caller holds mu and has made sure that dev is set.
Result<void> WireGuardTransport::applyPeerLocked(const std::string& name, const transport::Advert& advert) {
  auto key = transport::ParseKey(advert.WGPublicKey);
  if (!key) return fail(key.error());
  // The endpoint is resolved before anything is sent, so that a failed
  // lookup leaves the device exactly as it was.
  std::string endpoint;
  if (!advert.WGEndpoint.empty()) {
    auto resolved = resolveEndpoint(advert.WGEndpoint);
    if (!resolved) return fail(Error::wrap("peer " + name + " endpoint", resolved.error()));
    endpoint = *resolved;
  }
  // Peers are known to the device by key, so a changed key would otherwise add a second peer
  // beside the old one. peerKeys survives Down(), so the recorded key may come from an earlier
  // device.
  if (auto old = peerKeys.find(name); old != peerKeys.end() && old->second != *key) {
    // The old key's session and allowed address go first; a device that no
    // longer knows it has nothing to remove.
    (void)sendPeerTextLocked(removePeerText(old->second));
  }
  std::string text = peerText({.publicKey = *key, .tunnelIP = advert.TunnelIP, .endpoint = endpoint,
                               .keepalive = cfg.Keepalive});
  if (Error e = sendPeerTextLocked(text)) return fail(Error::wrap("install peer " + name, e));
  // Recorded only once the device has accepted the peer; RemovePeer and a later key change rely on
  // it to name the key to take out.
  peerKeys[name] = *key;
  log.info("wireguard peer installed",
           {{"peer", name}, {"tunnel_ip", advert.TunnelIP}, {"endpoint", advert.WGEndpoint}});
  return {};
}

Result<void> WireGuardTransport::RemovePeer(const std::string& name) {
  std::lock_guard lk(mu);
  // Leaves the table first, so the peer does not return at the next start even if the device
  // reports an error below. An unknown name is not an error.
  peerTable.remove(name);
  auto it = peerKeys.find(name);
  if (it == peerKeys.end() || !dev) return {};
  // Copied because erasing the entry invalidates the iterator.
  transport::Key key = it->second;
  peerKeys.erase(it);
  if (Error e = sendPeerTextLocked(removePeerText(key))) return fail(e);
  return {};
}

Task<Result<Stream>> WireGuardTransport::DialContext(Ctx ctx, std::string network, std::string address) {
  if (network != "tcp" && network != "tcp4" && network != "tcp6")
    return failedDial(Error::make("dial " + network + " " + address + ": unknown network " + network));
  std::shared_ptr<TunnelNet> net;
  {
    std::lock_guard lk(mu);
    // The copy keeps the network object alive if Down() runs during the dial; its connections then
    // fail, but the memory stays valid.
    net = tnet;
  }
  if (net) return net->dial(std::move(ctx), std::move(address));
  // A missing tnet means down only in userspace mode. In kernel mode it is never set, and the dial
  // below uses an ordinary system socket, with the kernel's routes leading tunnel addresses to the
  // interface.
  if (cfg.Netstack) return failedDial(Error::make("wireguard is not up"));
  std::string host, port;
  if (!splitHostPort(address, host, port))
    return failedDial(Error::make("dial tcp " + address + ": missing port in address"));
  return dialTcp(std::move(ctx), std::move(host), std::move(port));
}

Result<TcpListener> WireGuardTransport::Listen(std::uint16_t port) {
  std::shared_ptr<TunnelNet> net;
  {
    std::lock_guard lk(mu);
    net = tnet;
  }
  // tnet exists only while the userspace stack is up, and the listener belongs to that stack.
  if (!net) return fail("wireguard is not up");
  return net->listen(port);
}

std::uint16_t WireGuardTransport::BoundPort() const {
  std::lock_guard lk(mu);
  // Asks the device, so a port chosen by the system is reported; 0 means that no device is
  // running.
  return dev ? dev->listenPort() : 0;
}

std::vector<DevicePeer> WireGuardTransport::DevicePeers() const {
  std::shared_ptr<wg::Device> d;
  {
    std::lock_guard lk(mu);
    // Shares ownership of the device, so the peers can be read and converted without holding mu,
    // even if Down() runs meanwhile.
    d = dev;
  }
  std::vector<DevicePeer> out;
  if (!d) return out;
  for (const auto& st : d->peers()) {
    DevicePeer p;
    transport::Key k;
    k.bytes = st.publicKey;
    p.publicKey = k.String();
    // A peer for which the device has no endpoint keeps an empty text.
    if (st.endpoint) p.endpoint = st.endpoint->str();
    for (const auto& a : st.allowedIps) p.allowedIPs.push_back(a.str());
    p.keepalive = st.persistentKeepalive;
    // A wall-clock time of 0 stands for no handshake so far.
    p.handshakeDone = st.lastHandshakeWallNanos != 0;
    p.rxBytes = st.rxBytes;
    p.txBytes = st.txBytes;
    out.push_back(std::move(p));
  }
  return out;
}

void WireGuardTransport::setPeerTextObserver(std::function<void(const std::string&)> fn) {
  // Texts are sent under the same lock, so the observer is never swapped in the middle of a call.
  // An empty function turns observing off.
  std::lock_guard lk(mu);
  observer = std::move(fn);
}

}  // namespace qv::tunnel

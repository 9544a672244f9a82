// Transport modes, the tunnel advertisement each side sends when pairing,
// and the interface through which the program uses a tunnel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "transport/ip.h"

namespace qv::transport {

// The name of a transport mode. Only "wireguard" has an implementation; the
// other names are known so that a mismatch can be put in words.
using Mode = std::string;
inline constexpr std::string_view kModeWireGuard = "wireguard";
inline constexpr std::string_view kModeTailscale = "tailscale";
inline constexpr std::string_view kModeDirect = "direct";

// Empty text means "wireguard"; the known names stand for themselves (exact
// case). Error: "unknown transport mode %q (want wireguard, tailscale or direct)".
Result<Mode> ParseMode(std::string_view text);

// One side's tunnel advertisement. On the wire (done by the layer that
// speaks JSON) the members are "mode", "tunnel_ip", "wg_public_key",
// "wg_endpoint", "wg_port", "control_port"; the last four are left out when
// empty or 0.
struct Advert {
  transport::Mode Mode;     // the sender's transport mode
  std::string TunnelIP;     // the sender's tunnel address, dotted IPv4
  std::string WGPublicKey;  // base64, 44 characters
  std::string WGEndpoint;   // host:port reachable from outside, or empty
  int WGPort = 0;           // configured WireGuard UDP listen port, 0 for none
  int ControlPort = 0;      // TCP port of the control API, 0 when not stated

  // Checks, in this order: a known, non-empty mode; an IPv4 tunnel address;
  // for "wireguard" also a valid public key and an endpoint that is empty, a
  // literal ip:port or a host:port. Errors: "advert: invalid mode %q",
  // "advert: invalid tunnel ip %q", "advert: invalid wireguard public key: %w",
  // "advert: invalid wireguard endpoint %q".
  Result<void> Validate() const;

  friend bool operator==(const Advert&, const Advert&) = default;
};

// Whether the text splits into a non-empty host and a non-empty port.
bool looksLikeHostPort(std::string_view text);

// The tunnel as the rest of the program sees it. Implementations guard
// their own state; every operation may be called from any thread.
//
// Two asynchronous operations join this interface with the WireGuard
// transport: Up (with the caller's context; starts the device and installs
// every remembered peer) and DialContext (network "tcp", address
// "tunnel-ip:port"; a TCP connection through the tunnel, as offered by the
// Dialer interface). They need the network layer's context and stream types.
class Transport {
 public:
  virtual ~Transport() = default;

  // Remembers the peer under the name and, if the device is up, installs it now.
  virtual Result<void> AddPeer(const std::string& name, const transport::Advert& advert) = 0;
  // This side's advertisement.
  virtual transport::Advert Advert() const = 0;
  // Stops the device; peers stay remembered.
  virtual Result<void> Down() = 0;
  // This side's tunnel address.
  virtual IPAddr LocalIP() const = 0;
  // The transport's mode ("wireguard" for the WireGuard transport).
  virtual transport::Mode Mode() const = 0;
  // The tunnel address remembered for the peer, or nothing for an unknown name.
  virtual std::optional<IPAddr> PeerIP(const std::string& name) const = 0;
  // Forgets the peer and takes it out of the running device.
  virtual Result<void> RemovePeer(const std::string& name) = 0;
};

// Whether a peer with this advertisement can be paired with: same mode, and
// not the own tunnel address. Errors: "transport mismatch: this agent uses
// %q, peer uses %q; both agents must use the same transport.mode",
// "tunnel address collision: both agents have %s (regenerate the WireGuard
// key on one of them)".
Result<void> CheckCompatible(const Transport& transport, const Advert& peer);

}  // namespace qv::transport

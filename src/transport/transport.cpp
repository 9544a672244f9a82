/*
 * Checks the transport settings that two agents exchange. Validate looks at one advertisement by
 * itself: mode, tunnel address and, for WireGuard, key and endpoint. CheckCompatible compares an
 * advertisement with the local transport and does not call Validate, so malformed fields are not
 * its concern. Both return an error text that quotes the offending value.
 */
#include "transport/transport.h"

#include "transport/keys.h"
#include "base/quote.h"

namespace qv::transport {

namespace {

// A literal IP address with a decimal port from 0 to 65535.
bool isLiteralIPPort(std::string_view text) {
  auto hp = SplitHostPort(text);
  // The limit of five digits keeps the number at 99999 or less, so the sum below cannot overflow.
  if (!hp || hp->port.empty() || hp->port.size() > 5 || !IPAddr::Parse(hp->host)) return false;
  unsigned port = 0;
  for (char c : hp->port) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  return port <= 65535;
}

}  // namespace

Result<Mode> ParseMode(std::string_view text) {
  // An empty setting means the default. The result is thus never empty, and callers that must tell
  // "not set" apart have to test before calling.
  if (text.empty()) return Mode(kModeWireGuard);
  if (text == kModeWireGuard || text == kModeTailscale || text == kModeDirect) return Mode(text);
  return fail("unknown transport mode " + quote(text) + " (want wireguard, tailscale or direct)");
}

bool looksLikeHostPort(std::string_view text) {
  auto hp = SplitHostPort(text);
  // Checks the shape only: the host may be a name, and the port is any text that is not empty.
  return hp && !hp->host.empty() && !hp->port.empty();
}

Result<void> Advert::Validate() const {
  // The empty mode is tested first because ParseMode would accept it as the default.
  if (Mode.empty() || !ParseMode(Mode)) return fail("advert: invalid mode " + quote(Mode));
  auto ip = IPAddr::Parse(TunnelIP);
  if (!ip || !ip->Is4()) return fail("advert: invalid tunnel ip " + quote(TunnelIP));
  // The remaining fields matter only to WireGuard, so other modes pass whatever they hold.
  if (Mode != kModeWireGuard) return {};
  if (auto key = ParseKey(WGPublicKey); !key)
    return fail(Error::wrap("advert: invalid wireguard public key", key.error()));
  if (!WGEndpoint.empty() && !isLiteralIPPort(WGEndpoint) && !looksLikeHostPort(WGEndpoint))
    return fail("advert: invalid wireguard endpoint " + quote(WGEndpoint));
  return {};
}

Result<void> CheckCompatible(const Transport& transport, const Advert& peer) {
  const auto own = transport.Mode();
  // Compared as written, without ParseMode's default: an empty peer mode does not stand for
  // wireguard here.
  if (peer.Mode != own)
    return fail("transport mismatch: this agent uses " + quote(own) + ", peer uses " + quote(peer.Mode) +
                "; both agents must use the same transport.mode");
  if (peer.TunnelIP == transport.LocalIP().String())
    return fail("tunnel address collision: both agents have " + peer.TunnelIP +
                " (regenerate the WireGuard key on one of them)");
  return {};
}

}  // namespace qv::transport

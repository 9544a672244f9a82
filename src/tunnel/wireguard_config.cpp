/*
 * Replaces unset fields with defaults; an explicit 0 for Keepalive or MTU also becomes 25 or 1420.
 */
#include "tunnel/wireguard_config.h"

namespace qv::tunnel {

void WireGuardConfig::setDefaults() {
  if (InterfaceName.empty()) InterfaceName = kDefaultInterfaceName;
  if (!Subnet.addr.IsValid()) Subnet = *transport::Prefix::Parse(kDefaultSubnet);
  if (Keepalive == 0) Keepalive = kDefaultKeepalive;
  if (MTU == 0) MTU = kDefaultMTU;
}

}  // namespace qv::tunnel

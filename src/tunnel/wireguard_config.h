// Settings of the WireGuard transport.
#pragma once

#include <string>

#include "transport/ip.h"

namespace qv::tunnel {

struct WireGuardConfig {
  std::string InterfaceName;       // kernel TUN name (kernel mode only); default "quorvantis0"
  int ListenPort = 0;              // UDP port of the device; 0 lets the system choose
  transport::Prefix Subnet;        // the tunnel subnet of all sides; default 10.77.0.0/16
  std::string PrivateKeyPath;      // the private key file (required)
  std::string PublicEndpoint;      // host:port copied into the advertisement, or empty
  int Keepalive = 0;               // seconds, for every peer with an endpoint; default 25
  int MTU = 0;                     // of the TUN device or the userspace stack; default 1420
  bool Netstack = false;           // userspace TCP/IP stack instead of a kernel TUN
  int ControlPort = 0;             // copied into the advertisement

  // Fills the empty or zero fields that have a default; ListenPort,
  // PublicEndpoint and ControlPort keep their values.
  void setDefaults();
};

inline constexpr const char* kDefaultInterfaceName = "quorvantis0";
inline constexpr const char* kDefaultSubnet = "10.77.0.0/16";
inline constexpr int kDefaultKeepalive = 25;
inline constexpr int kDefaultMTU = 1420;

}  // namespace qv::tunnel

// Settings of one stand-in agent, from a small JSON file and/or flags
// (flags win):
//   --config FILE       {"name","state_dir","addr","port","wg_port",
//                        "advertise_wg","mariadb","role","version","admin_port",
//                        "wg_seed"}
//   --name NAME         agent name (default "db1")
//   --state DIR         state directory (required)
//   --addr IP           loopback address standing for this host (default 127.0.0.2)
//   --port N            pairing/control TCP port (default 9443; 0 picks one)
//   --wg-port N         WireGuard UDP port (default 0: the system picks one)
//   --no-wg-endpoint    advertise no WireGuard endpoint (a host behind NAT)
//   --mariadb VERSION   default "10.11.6"
//   --role ROLE         "master", "replica" or "standalone" (default "master")
//   --version TEXT      agent version reported by /about
//   --admin-port N      admin HTTP port on the same address (default 0)
//   --idle-close-s N    close idle control connections after N seconds (default 5)
//   --wg-seed TEXT      derive the WireGuard key from this text instead of the
//                       key file, so a test can give two agents the same
//                       tunnel address on purpose
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace qv::sim {

struct SimOptions {
  std::string name = "db1";
  std::string stateDir;
  std::string addr = "127.0.0.2";
  std::uint16_t port = 9443;
  std::uint16_t wgPort = 0;
  bool advertiseWG = true;
  std::string mariadb = "10.11.6";
  std::string role = "master";
  std::string version = "1.4.0-sim";
  std::uint16_t adminPort = 0;
  std::string wgSeed;  // empty: the key file's key
  int idleCloseS = 5;  // an idle control connection closes after this many seconds
};

// Errors name the flag or member at fault. The address must be a loopback
// IPv4 address: a stand-in agent never listens or dials elsewhere.
Result<SimOptions> parseOptions(const std::vector<std::string>& args);
Result<void> applyConfigFile(SimOptions& o, const std::string& text);

std::string usageText();

}  // namespace qv::sim

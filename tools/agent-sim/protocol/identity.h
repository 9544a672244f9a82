// Who a stand-in agent is: its own CA with the control certificate for
// "quorvantis-control" (presented on the pairing/control port, so the
// pairing code's fingerprint is that certificate's), the trust store of
// paired CAs, and its WireGuard key with the tunnel address derived from it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "tlsutil/ca.h"
#include "tlsutil/trust.h"
#include "transport/keys.h"

namespace qv::sim {

inline constexpr const char* kTunnelSubnet = "10.77.0.0/16";

struct Identity {
  std::optional<tlsutil::CA> ca;
  tlsutil::LeafPaths leaf;
  std::shared_ptr<tlsutil::TrustStore> trust;
  std::string caPem;
  std::string controlFingerprint;
  transport::Key wgPrivate;
  transport::Key wgPublic;
  std::string tunnelIP;

  // Loads or creates everything under stateDir: "ca/", "peers/", "wireguard.key".
  // A non-empty wgSeed gives the WireGuard key made from it instead of the
  // key file's (which is then neither read nor written).
  static Result<Identity> load(const std::string& stateDir, const std::string& wgSeed = "");
};

}  // namespace qv::sim

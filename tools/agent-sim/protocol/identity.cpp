/*
 * Assembles an agent's identity from its state directory, creating what is not there yet. The
 * order matters: leaf certificates and trust store need the CA, the fingerprint needs the control
 * certificate on disk, and the tunnel address needs the WireGuard key. The first failing step ends
 * the load with its name in front of the error.
 */
#include "protocol/identity.h"

#include <openssl/evp.h>

#include "base/files.h"
#include "tlsutil/pem.h"

namespace qv::sim {

namespace {

// The same seed always gives the same key, on every machine: SHA-256 of a
// fixed label and the seed, clamped as Curve25519 wants.
Result<transport::Key> keyFromSeed(const std::string& seed) {
  // The label is part of the result: changing it changes the key for each seed, and the tunnel
  // address with it.
  std::string input = "qv-agent-sim wireguard seed " + seed;
  transport::Key k;
  unsigned int len = 0;
  if (EVP_Digest(input.data(), input.size(), k.bytes.data(), &len, EVP_sha256(), nullptr) != 1 || len != 32)
    return fail("wireguard seed: sha-256 failed");
  // Clears the three lowest bits of the first byte, then clears the top bit of the last byte and
  // sets the one below: 0xFF becomes 0x7F there, 0x00 becomes 0x40.
  k.bytes[0] &= 0xF8;
  k.bytes[31] &= 0x7F;
  k.bytes[31] |= 0x40;
  return k;
}

}  // namespace

Result<Identity> Identity::load(const std::string& stateDir, const std::string& wgSeed) {
  if (Error e = makeDirs(stateDir, 0700)) return fail(Error::wrap("state dir", e));
  Identity id;
  auto ca = tlsutil::EnsureCA(joinPath(stateDir, "ca"));
  if (!ca) return fail(Error::wrap("ca", ca.error()));
  id.ca.emplace(std::move(*ca));
  auto leaf = id.ca->EnsureLeafCerts();
  if (!leaf) return fail(Error::wrap("leaf certs", leaf.error()));
  id.leaf = *leaf;
  auto trust = tlsutil::NewTrustStore(*id.ca, joinPath(stateDir, "peers"));
  if (!trust) return fail(Error::wrap("trust store", trust.error()));
  id.trust = *trust;
  id.caPem = id.ca->certPEM();
  auto controlPem = readFile(id.leaf.ControlCert);
  if (!controlPem) return fail(Error::wrap("read control cert", controlPem.error()));
  auto fp = tlsutil::FingerprintPEM(*controlPem);
  if (!fp) return fail(Error::wrap("control cert fingerprint", fp.error()));
  id.controlFingerprint = *fp;

  auto key = wgSeed.empty() ? transport::LoadOrCreatePrivateKey(joinPath(stateDir, "wireguard.key"))
                            : keyFromSeed(wgSeed);
  if (!key) return fail(Error::wrap("wireguard key", key.error()));
  id.wgPrivate = *key;
  id.wgPublic = key->PublicKey();
  auto subnet = transport::Prefix::Parse(kTunnelSubnet);
  auto ip = transport::DeriveTunnelIP(*subnet, id.wgPublic);
  if (!ip) return fail(ip.error());
  id.tunnelIP = ip->String();
  return id;
}

}  // namespace qv::sim

// The trust store: one CA certificate per paired agent, kept as
// "<name>.ca.crt" files in the peers directory, and the TLS settings built
// from it. Safe to use from many threads: reads share a readers-writer lock,
// AddPeerCA takes it exclusively only to update the table.
#pragma once

#include <openssl/x509.h>

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tlsutil/ca.h"
#include "tlsutil/tls_config.h"

namespace qv::tlsutil {

class TrustStore;

// Creates the peers directory (mode 0755, with parents) and loads every peer
// CA in it. Errors: "mkdir peers dir: %w", "load peers: %w".
Result<std::shared_ptr<TrustStore>> NewTrustStore(const CA& ca, const std::string& peersDir);

class TrustStore {
 public:
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // Stores the peer's CA as "<name>.ca.crt" (the bytes unchanged, mode
  // 0644) and enters it under the name, replacing an earlier one. The bytes
  // must hold a certificate in their first PEM block; otherwise nothing is
  // written. A name that is empty or holds a path separator or NUL is
  // refused. Errors: "invalid peer name %q", "parse peer CA: %w",
  // "persist peer CA: %w".
  Result<void> AddPeerCA(const std::string& name, std::string_view pem);

  // Client settings for a connection to the named peer: the key pair from
  // the two files (read at every call) and only that peer's CA as root; with
  // an empty name, the console's own CA and every peer CA. Errors:
  // "load control keypair: %w", "unknown peer %q".
  Result<ClientTLS> ClientTLSConfig(const std::string& certPath, const std::string& keyPath,
                                    const std::string& peerName) const;

  // Server settings for a control listener that demands a client
  // certificate from the own CA or any peer CA (TLS 1.3 at least). Used by
  // stand-in agents. Error: "load control keypair: %w".
  Result<std::shared_ptr<SSL_CTX>> ControlServerTLS(const std::string& certPath, const std::string& keyPath) const;

  // The names of the known peers, sorted.
  std::vector<std::string> PeerNames() const;
  // The CA stored under the name, or null.
  std::shared_ptr<X509> PeerCA(const std::string& name) const;
  const std::string& dir() const { return dir_; }

 private:
  friend Result<std::shared_ptr<TrustStore>> NewTrustStore(const CA& ca, const std::string& peersDir);
  TrustStore(std::string dir, std::shared_ptr<X509> ownCA);

  Result<void> loadPeers();
  std::vector<std::shared_ptr<X509>> pool() const;
  Result<std::vector<std::shared_ptr<X509>>> poolForPeer(const std::string& name) const;

  const std::string dir_;
  const std::shared_ptr<X509> ownCA_;
  mutable std::shared_mutex mu_;  // guards peers_
  std::map<std::string, std::shared_ptr<X509>> peers_;
};

}  // namespace qv::tlsutil

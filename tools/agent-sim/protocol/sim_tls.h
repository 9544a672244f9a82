// TLS settings of a stand-in agent: the control port's server context
// (client certificate optional at the handshake, but one that is presented
// must chain to a trusted CA), the pinned client used to redeem codes, and
// mutual TLS to a paired agent.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "net/await.h"
#include "net/stream.h"
#include "tlsutil/keypair.h"
#include "tlsutil/tls_config.h"

namespace qv::sim {

// TLS 1.3 with the control pair. Clients without a certificate get through
// the handshake (the pairing exchange needs that); the control API checks
// for a certificate itself. Roots can be added later with trustClientCA.
Result<std::shared_ptr<SSL_CTX>> controlServerContext(const tlsutil::KeyPair& pair,
                                                      const std::vector<std::shared_ptr<X509>>& roots);
// Adds a CA to the roots client certificates are checked against.
Result<void> trustClientCA(SSL_CTX* ctx, X509* ca);

// TLS 1.3 client without CA verification that accepts the server only when
// the first certificate's fingerprint equals expectedFP (any case). Errors:
// "server presented no certificate", "server cert fingerprint mismatch:
// expected %s, got %s (possible MITM)".
Task<Result<Stream>> tlsPinned(Ctx ctx, Stream inner, std::string expectedFP);

// Mutual TLS with settings from the trust store, offering ALPN "http/1.1".
Task<Result<Stream>> tlsMutual(Ctx ctx, Stream inner, tlsutil::ClientTLS settings);

}  // namespace qv::sim

// TLS settings as OpenSSL contexts that the network layer can wrap (an
// asio::ssl::context takes a native SSL_CTX*). Contexts are built whole and
// not changed afterwards, so one may serve many connections at once.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "tlsutil/keypair.h"

namespace qv::tlsutil {

// The server name that every agent's control certificate carries.
inline constexpr const char* kControlServerName = "quorvantis-control";

// Client settings for one agent connection: the console's control pair as
// client certificate, only the chosen roots as trust anchors, TLS 1.3 at
// least, and the server certificate checked against serverName. The context
// is fresh for every call, so a caller may add to it (e.g. ALPN) freely.
struct ClientTLS {
  std::shared_ptr<SSL_CTX> ctx;
  std::string serverName;

  // Prepares one connection made from ctx: sends serverName as SNI and
  // requires the server certificate to be valid for it. False on failure.
  bool apply(SSL* ssl) const;
};

// Server settings for the console's own HTTPS listener (browsers): the web
// pair, TLS 1.2 at least, no client certificates, ALPN "http/1.1" when offered.
// Error: "load keypair: %w".
Result<std::shared_ptr<SSL_CTX>> WebServerTLS(const std::string& certPath, const std::string& keyPath);

// Building blocks shared by the trust store and the server settings.
Result<std::shared_ptr<SSL_CTX>> newClientContext(const KeyPair& pair,
                                                  const std::vector<std::shared_ptr<X509>>& roots,
                                                  const std::string& serverName);
// A server context; with clientRoots it demands a client certificate that
// chains to one of them and is meant for client authentication.
Result<std::shared_ptr<SSL_CTX>> newServerContext(const KeyPair& pair, int minVersion,
                                                  const std::vector<std::shared_ptr<X509>>* clientRoots);

}  // namespace qv::tlsutil

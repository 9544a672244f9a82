// Client TLS settings with the offered application protocols replaced, built
// as a new context so that the settings the caller holds stay as they were.
#pragma once

#include "base/error.h"
#include "tlsutil/tls_config.h"

namespace qv::control {

// A new client context with the same protocol versions, options, client
// certificate and chain, trusted roots, verification mode and verification
// parameters (expected name, purpose) as settings.ctx, offering only
// "http/1.1" by ALPN. The server name is kept. Error: "tls: ..." from OpenSSL.
Result<tlsutil::ClientTLS> withHttp11Alpn(const tlsutil::ClientTLS& settings);

}  // namespace qv::control

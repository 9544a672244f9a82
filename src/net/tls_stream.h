// TLS over any Stream, giving a Stream again, so TLS can run over a relayed
// connection that itself runs over TLS over the tunnel.
#pragma once

#include <openssl/ssl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/await.h"
#include "net/stream.h"

namespace qv {

struct TlsClientOptions {
  std::shared_ptr<SSL_CTX> ctx;  // roots, client certificate, minimum version
  std::string serverName;        // sent as SNI and checked by the context's verification
  // Runs after the handshake; an error closes the stream and is returned.
  std::function<Error(SSL*)> afterHandshake;
};

// Runs a client handshake over inner under ctx. On failure inner is closed.
Task<Result<Stream>> tlsClient(Ctx ctx, Stream inner, TlsClientOptions opt);
// Runs a server handshake over inner under ctx. On failure inner is closed.
Task<Result<Stream>> tlsServer(Ctx ctx, Stream inner, std::shared_ptr<SSL_CTX> sslCtx);

// The DER bytes of the peer's leaf certificate on a TLS Stream (empty when
// none or when the stream is not TLS).
std::vector<unsigned char> peerCertificateDER(const Stream& s);
// The DER bytes of a certificate (empty for none).
std::vector<unsigned char> certificateDER(const X509* cert);

// The ALPN protocol chosen on a TLS Stream ("" when none).
std::string negotiatedAlpn(const Stream& s);

// A Stream whose reads first return the given bytes (read ahead with a
// response head), then continue with the inner stream.
Stream withPrefix(Stream inner, std::string prefix);

// The text of an OpenSSL or handshake error code, lower-case, without the
// library's bracketed details.
std::string tlsErrorText(const error_code& ec);

}  // namespace qv

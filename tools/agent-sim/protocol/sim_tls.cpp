/*
 * Builds the TLS ends of the control port and of the two kinds of client. The server side asks for
 * a client certificate without insisting on one, and its root store can grow while the context is
 * in use. Both clients offer HTTP/1.1 and hand the stream to tlsClient; they differ in how the
 * server is checked, by fingerprint or by the settings passed in.
 */
#include "protocol/sim_tls.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include "net/tls_stream.h"
#include "tlsutil/pem.h"

namespace qv::sim {

namespace {

// ALPN wire format: a length byte, then that many characters; "http/1.1" has 8.
constexpr unsigned char kAlpnHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

Error checkPin(SSL* ssl, const std::string& expected) {
  // The get0 call lends the certificate, so it must not be freed here.
  X509* cert = SSL_get0_peer_certificate(ssl);
  if (!cert) return Error::make("server presented no certificate");
  std::string got = tlsutil::FingerprintDER(tlsutil::certDER(cert));
  if (!equalFoldAscii(got, expected))
    return Error::make("server cert fingerprint mismatch: expected " + expected + ", got " + got + " (possible MITM)");
  return Error();
}

}  // namespace

Result<std::shared_ptr<SSL_CTX>> controlServerContext(const tlsutil::KeyPair& pair,
                                                      const std::vector<std::shared_ptr<X509>>& roots) {
  auto ctx = tlsutil::newServerContext(pair, TLS1_3_VERSION, &roots);
  // SSL_VERIFY_FAIL_IF_NO_PEER_CERT is left out on purpose; adding it would end certificate-less
  // handshakes.
  if (!ctx) return fail(ctx.error());
  // A certificate stays optional: the pairing exchange runs without one.
  SSL_CTX_set_verify(ctx->get(), SSL_VERIFY_PEER, nullptr);
  return ctx;
}

Result<void> trustClientCA(SSL_CTX* ctx, X509* ca) {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  if (X509_STORE_add_cert(store, ca) != 1) {
    unsigned long err = ERR_peek_last_error();
    // The error queue belongs to the thread, so a leftover entry could be blamed on a later TLS
    // call.
    ERR_clear_error();
    // A CA that is already in the store counts as success, so pairing again works.
    if (ERR_GET_REASON(err) != X509_R_CERT_ALREADY_IN_HASH_TABLE) return fail("cannot trust peer CA");
  }
  return {};
}

Task<Result<Stream>> tlsPinned(Ctx ctx, Stream inner, std::string expectedFP) {
  SSL_CTX* raw = SSL_CTX_new(TLS_client_method());
  if (!raw) {
    inner.close();
    co_return fail("tls: cannot make context");
  }
  std::shared_ptr<SSL_CTX> sslCtx(raw, SSL_CTX_free);
  SSL_CTX_set_min_proto_version(raw, TLS1_3_VERSION);
  // OpenSSL checks no chain here; the pin check after the handshake is what authenticates the
  // server.
  SSL_CTX_set_verify(raw, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_alpn_protos(raw, kAlpnHttp11, sizeof kAlpnHttp11);
  TlsClientOptions opt;
  opt.ctx = sslCtx;
  opt.afterHandshake = [expectedFP](SSL* ssl) { return checkPin(ssl, expectedFP); };
  co_return co_await tlsClient(ctx, std::move(inner), std::move(opt));
}

Task<Result<Stream>> tlsMutual(Ctx ctx, Stream inner, tlsutil::ClientTLS settings) {
  SSL_CTX_set_alpn_protos(settings.ctx.get(), kAlpnHttp11, sizeof kAlpnHttp11);
  TlsClientOptions opt;
  opt.ctx = settings.ctx;
  opt.serverName = settings.serverName;
  co_return co_await tlsClient(ctx, std::move(inner), std::move(opt));
}

}  // namespace qv::sim

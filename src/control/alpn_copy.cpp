/*
 * Builds a second client context by reading each setting from the source context and applying it
 * to a fresh one, then sets the ALPN list. Any failing step returns early, and the smart pointer
 * frees the half-built context.
 */
#include "control/alpn_copy.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "tlsutil/ossl.h"

namespace qv::control {

namespace {
// ALPN wire format: a length byte, here 8, before the eight characters of the name, so 9 bytes in
// all.
constexpr unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
}  // namespace

Result<tlsutil::ClientTLS> withHttp11Alpn(const tlsutil::ClientTLS& settings) {
  SSL_CTX* src = settings.ctx.get();
  if (!src) return fail("tls: no client settings");
  tlsutil::SslCtxPtr dst(SSL_CTX_new(TLS_client_method()));
  if (!dst) return fail(tlsutil::opensslError("tls: cannot make context"));
  SSL_CTX* d = dst.get();

  // SSL_CTX_set_options only adds bits, so the new context's default options are cleared first;
  // otherwise an option turned off in the source would stay on in the copy.
  SSL_CTX_clear_options(d, SSL_CTX_get_options(d));
  SSL_CTX_set_options(d, SSL_CTX_get_options(src));
  if (SSL_CTX_set_min_proto_version(d, SSL_CTX_get_min_proto_version(src)) != 1 ||
      SSL_CTX_set_max_proto_version(d, SSL_CTX_get_max_proto_version(src)) != 1)
    return fail(tlsutil::opensslError("tls: cannot set protocol version"));

  // The client certificate, its key and chain (shared references).
  if (X509* cert = SSL_CTX_get0_certificate(src)) {
    EVP_PKEY* key = SSL_CTX_get0_privatekey(src);
    STACK_OF(X509)* chain = nullptr;
    SSL_CTX_get0_chain_certs(src, &chain);
    // The final 1 lets the call replace a certificate and key already set.
    if (!key || SSL_CTX_use_cert_and_key(d, cert, key, chain, 1) != 1)
      return fail(tlsutil::opensslError("tls: cannot use key pair"));
  }

  // Trust and verification: the same root store, mode, callback, expected
  // host name and purpose.
  if (X509_STORE* store = SSL_CTX_get_cert_store(src)) SSL_CTX_set1_cert_store(d, store);
  SSL_CTX_set_verify(d, SSL_CTX_get_verify_mode(src), SSL_CTX_get_verify_callback(src));
  if (X509_VERIFY_PARAM_set1(SSL_CTX_get0_param(d), SSL_CTX_get0_param(src)) != 1)
    return fail(tlsutil::opensslError("tls: cannot copy verification"));

  // Returns 0 on success, unlike most of OpenSSL.
  if (SSL_CTX_set_alpn_protos(d, kHttp11, sizeof kHttp11) != 0)
    return fail(tlsutil::opensslError("tls: cannot set alpn"));

  return tlsutil::ClientTLS{tlsutil::shareSslCtx(std::move(dst)), settings.serverName};
}

}  // namespace qv::control

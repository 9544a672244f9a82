/*
 * Builds shareable TLS contexts for both ends of a connection. Each builder sets the lowest
 * protocol version, loads the key pair through usePair and, where the peer is to be verified,
 * installs a trust store from storeOf. A client context verifies the server's chain and name,
 * while a server context asks for a client certificate only when it is given client roots. Until
 * the final hand-over an owning handle holds the context, so an early return frees it.
 */
#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include "tlsutil/ossl.h"
#include "tlsutil/tls_config.h"

namespace qv::tlsutil {

namespace {

// ALPN wire format: a length byte, here 8, followed by that many characters. There is no
// terminating zero, so sizeof gives the exact list length of 9.
constexpr unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
constexpr unsigned char kSessionIdContext[] = "quorvantis";

// Picks "http/1.1" when the client offers it; otherwise goes on without ALPN.
int selectHttp11(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                 unsigned int inlen, void*) {
  unsigned char* chosen = nullptr;
  // The return value must be checked, because chosen is also set when the two lists share no
  // protocol.
  if (SSL_select_next_proto(&chosen, outlen, kHttp11, sizeof kHttp11, in, inlen) != OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_NOACK;
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

// The store takes its own reference to each certificate, so roots may go away afterwards. An empty
// list gives a store that trusts nothing, and verification against it then fails.
Result<X509StorePtr> storeOf(const std::vector<std::shared_ptr<X509>>& roots) {
  X509StorePtr store(X509_STORE_new());
  if (!store) return fail(opensslError("tls: cannot make certificate store"));
  for (const auto& c : roots)
    if (X509_STORE_add_cert(store.get(), c.get()) != 1) {
      // Peeking leaves the entry queued, so opensslError below can still report its reason.
      unsigned long err = ERR_peek_last_error();
      // The same CA under two names is fine.
      if (ERR_GET_REASON(err) == X509_R_CERT_ALREADY_IN_HASH_TABLE) {
        clearOpensslErrors();
        continue;
      }
      return fail(opensslError("tls: cannot add root certificate"));
    }
  return store;
}

Result<void> usePair(SSL_CTX* ctx, const KeyPair& pair) {
  STACK_OF(X509)* chain = sk_X509_new_null();
  // The stack only borrows these pointers, and sk_X509_free releases the stack without touching
  // the certificates.
  for (const auto& c : pair.chain) sk_X509_push(chain, c.get());
  int ok = SSL_CTX_use_cert_and_key(ctx, pair.leaf.get(), pair.key.get(), chain, 1);
  sk_X509_free(chain);  // the context took its own references
  if (ok != 1) return fail(opensslError("tls: cannot use key pair"));
  return {};
}

}  // namespace

// Uses the name twice: sent to the server as SNI, and as the name its certificate must match. Both
// take effect during the handshake, so this has to run before it. After false, the name check may
// not be in place.
bool ClientTLS::apply(SSL* ssl) const {
  bool ok = SSL_set_tlsext_host_name(ssl, serverName.c_str()) == 1 && SSL_set1_host(ssl, serverName.c_str()) == 1;
  if (!ok) clearOpensslErrors();
  return ok;
}

Result<std::shared_ptr<SSL_CTX>> newClientContext(const KeyPair& pair,
                                                  const std::vector<std::shared_ptr<X509>>& roots,
                                                  const std::string& serverName) {
  SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return fail(opensslError("tls: cannot make context"));
  if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION) != 1)
    return fail(opensslError("tls: cannot set protocol version"));
  if (auto r = usePair(ctx.get(), pair); !r) return fail(r.error());
  auto store = storeOf(roots);
  if (!store) return fail(store.error());
  // The context takes over the store, hence release(); keeping ownership here would free it twice.
  SSL_CTX_set_cert_store(ctx.get(), store->release());
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  // Every connection made from this context inherits the name check; names
  // come only from the certificate's DNS entries, never its common name.
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx.get());
  // A whole-label wildcard such as "*.home.lan" still matches, but "w*.home.lan" does not.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  if (X509_VERIFY_PARAM_set1_host(param, serverName.c_str(), serverName.size()) != 1 ||
      SSL_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER) != 1)
    return fail(opensslError("tls: cannot set verification"));
  return shareSslCtx(std::move(ctx));
}

Result<std::shared_ptr<SSL_CTX>> newServerContext(const KeyPair& pair, int minVersion,
                                                  const std::vector<std::shared_ptr<X509>>* clientRoots) {
  SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) return fail(opensslError("tls: cannot make context"));
  if (SSL_CTX_set_min_proto_version(ctx.get(), minVersion) != 1)
    return fail(opensslError("tls: cannot set protocol version"));
  if (auto r = usePair(ctx.get(), pair); !r) return fail(r.error());
  SSL_CTX_set_alpn_select_cb(ctx.get(), selectHttp11, nullptr);
  // Null and empty differ: null asks for no client certificate, while an empty list demands one
  // and accepts none.
  if (clientRoots) {
    auto store = storeOf(*clientRoots);
    if (!store) return fail(store.error());
    SSL_CTX_set_cert_store(ctx.get(), store->release());
    // Without the second flag, a client that sends no certificate would still be let in.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    if (SSL_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_CLIENT) != 1 ||
        SSL_CTX_set_session_id_context(ctx.get(), kSessionIdContext, sizeof kSessionIdContext - 1) != 1)
      return fail(opensslError("tls: cannot set verification"));
  }
  return shareSslCtx(std::move(ctx));
}

Result<std::shared_ptr<SSL_CTX>> WebServerTLS(const std::string& certPath, const std::string& keyPath) {
  // The files are read only here, so a context already handed out does not notice a pair replaced
  // on disk.
  auto pair = loadKeyPair(certPath, keyPath);
  if (!pair) return fail(Error::wrap("load keypair", pair.error()));
  return newServerContext(*pair, TLS1_2_VERSION, nullptr);
}

}  // namespace qv::tlsutil

/*
 * Moves OpenSSL handles from unique to shared ownership, each with its matching free function, and
 * turns the thread's error queue into error values.
 */
#include "tlsutil/ossl.h"

#include <openssl/err.h>

namespace qv::tlsutil {

std::shared_ptr<X509> shareX509(X509Ptr p) { return std::shared_ptr<X509>(p.release(), X509_free); }

std::shared_ptr<EVP_PKEY> sharePKey(PKeyPtr p) {
  return std::shared_ptr<EVP_PKEY>(p.release(), EVP_PKEY_free);
}

std::shared_ptr<SSL_CTX> shareSslCtx(SslCtxPtr p) {
  return std::shared_ptr<SSL_CTX>(p.release(), SSL_CTX_free);
}

Error opensslError(std::string what) {
  // Must run before the queue is cleared. Zero means nothing was queued and gives "unknown error";
  // a code without a reason text is shown as its number.
  unsigned long code = ERR_get_error();
  const char* reason = code ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  what += ": ";
  what += reason ? reason : (code ? "openssl error " + std::to_string(code) : "unknown error");
  return Error::make(std::move(what));
}

void clearOpensslErrors() { ERR_clear_error(); }

}  // namespace qv::tlsutil

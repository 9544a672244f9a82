// Owning handles for OpenSSL objects and the conversion of OpenSSL's error
// queue into error values.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "base/error.h"

namespace qv::tlsutil {

template <auto FreeFn>
struct OsslFree {
  template <class T>
  void operator()(T* p) const { FreeFn(p); }
};

using BioPtr = std::unique_ptr<BIO, OsslFree<BIO_free_all>>;
using BignumPtr = std::unique_ptr<BIGNUM, OsslFree<BN_free>>;
using Asn1IntegerPtr = std::unique_ptr<ASN1_INTEGER, OsslFree<ASN1_INTEGER_free>>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, OsslFree<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, OsslFree<X509_free>>;
using X509StorePtr = std::unique_ptr<X509_STORE, OsslFree<X509_STORE_free>>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, OsslFree<SSL_CTX_free>>;

// Shared handles: the CA, the trust store and TLS settings hand these out.
std::shared_ptr<X509> shareX509(X509Ptr p);
std::shared_ptr<EVP_PKEY> sharePKey(PKeyPtr p);
std::shared_ptr<SSL_CTX> shareSslCtx(SslCtxPtr p);

// "what: <reason of the oldest queued OpenSSL error>". Empties the thread's
// error queue so that a stale entry never shows up in a later, unrelated call.
Error opensslError(std::string what);

// Empties the thread's OpenSSL error queue.
void clearOpensslErrors();

}  // namespace qv::tlsutil

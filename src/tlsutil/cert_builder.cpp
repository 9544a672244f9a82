/*
 * Assembles an X.509 v3 certificate in one pass: buildCertificate fills the fixed fields and
 * names, adds the extensions and signs last. The extension helpers all end in addExt; each builds
 * a temporary OpenSSL object, has it encoded into the certificate and frees it, so the certificate
 * keeps no pointer to it. The functions after buildCertificate supply what a caller has to bring
 * along: a key, a serial number and address bytes.
 */
#include "tlsutil/cert_builder.h"

#include <arpa/inet.h>
#include <openssl/rand.h>

#include <ctime>

#include "base/quote.h"

namespace qv::tlsutil {

namespace {

constexpr long kBackdateSeconds = 5 * 60;  // tolerates clocks that lag a little

// Encodes value into the certificate, so the caller still owns it and must free it. The void
// pointer hides type errors: value must have the C type that OpenSSL ties to nid. An extension
// with the same nid is overwritten, not duplicated.
Result<void> addExt(X509* x, int nid, void* value, bool critical) {
  if (X509_add1_ext_i2d(x, nid, value, critical ? 1 : 0, X509V3_ADD_REPLACE) != 1)
    return fail(opensslError(std::string("x509: cannot add extension ") + OBJ_nid2sn(nid)));
  return {};
}

Result<void> addKeyUsage(X509* x, const std::vector<KeyUsage>& usage) {
  ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
  // The enumerators are bit numbers, not masks, and ASN.1 counts bits from the most significant
  // end: DigitalSignature (0) and KeyEncipherment (2) together give the byte 0xA0.
  for (KeyUsage u : usage) ASN1_BIT_STRING_set_bit(bits, static_cast<int>(u), 1);
  auto r = addExt(x, NID_key_usage, bits, true);
  ASN1_BIT_STRING_free(bits);
  return r;
}

Result<void> addExtKeyUsage(X509* x, const std::vector<int>& nids) {
  EXTENDED_KEY_USAGE* eku = sk_ASN1_OBJECT_new_null();
  // For built-in NIDs OBJ_nid2obj returns static objects, on which ASN1_OBJECT_free does nothing.
  for (int nid : nids) sk_ASN1_OBJECT_push(eku, OBJ_nid2obj(nid));
  auto r = addExt(x, NID_ext_key_usage, eku, false);
  sk_ASN1_OBJECT_pop_free(eku, ASN1_OBJECT_free);
  return r;
}

Result<void> addCAConstraints(X509* x) {
  BASIC_CONSTRAINTS* bc = BASIC_CONSTRAINTS_new();
  bc->ca = 1;
  bc->pathlen = ASN1_INTEGER_new();
  // Path length 0 lets this CA sign end-entity certificates but no further CA below it. The
  // integer belongs to bc and is freed with it.
  ASN1_INTEGER_set(bc->pathlen, 0);
  auto r = addExt(x, NID_basic_constraints, bc, true);
  BASIC_CONSTRAINTS_free(bc);
  return r;
}

// The subject key identifier: SHA-1 of the subject public key bits (RFC 5280 method 1).
Result<void> addSubjectKeyId(X509* x) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // Digests the key already stored in x, so X509_set_pubkey must have run before. For SHA-1, n
  // becomes 20.
  if (X509_pubkey_digest(x, EVP_sha1(), md, &n) != 1) return fail(opensslError("x509: subject key id"));
  ASN1_OCTET_STRING* id = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(id, md, static_cast<int>(n));
  auto r = addExt(x, NID_subject_key_identifier, id, false);
  ASN1_OCTET_STRING_free(id);
  return r;
}

Result<void> addAuthorityKeyId(X509* x, X509* issuer) {
  const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(issuer);
  // An issuer without a subject key identifier is no error; the extension is then left out.
  if (!ski) return {};
  AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
  // The duplicate is needed because AUTHORITY_KEYID_free also frees keyid, while ski still belongs
  // to the issuer.
  akid->keyid = ASN1_OCTET_STRING_dup(ski);
  auto r = addExt(x, NID_authority_key_identifier, akid, false);
  AUTHORITY_KEYID_free(akid);
  return r;
}

bool isIA5(std::string_view s) {
  // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and pass the
  // test.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

Result<void> addSubjectAltNames(X509* x, const CertProfile& p) {
  GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
  // Frees the stack with all its entries on each way out. Its argument is evaluated first, so
  // addExt has finished reading names by the time they are freed.
  auto done = [&](Result<void> r) {
    sk_GENERAL_NAME_pop_free(names, GENERAL_NAME_free);
    return r;
  };
  for (const auto& dns : p.dnsNames) {
    if (!isIA5(dns)) return done(fail("x509: DNS name " + quote(dns) + " cannot be encoded as an IA5String"));
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    ASN1_STRING_set(s, dns.data(), static_cast<int>(dns.size()));
    GENERAL_NAME* g = GENERAL_NAME_new();
    // The set0 call hands s to g, and the push hands g to names, so the single pop_free in done
    // releases everything.
    GENERAL_NAME_set0_value(g, GEN_DNS, s);
    sk_GENERAL_NAME_push(names, g);
  }
  for (const auto& ip : p.ipAddresses) {
    ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
    // The entry carries raw network-order bytes without a family field; the length, 4 or 16, tells
    // IPv4 from IPv6.
    ASN1_OCTET_STRING_set(s, ip.data(), static_cast<int>(ip.size()));
    GENERAL_NAME* g = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(g, GEN_IPADD, s);
    sk_GENERAL_NAME_push(names, g);
  }
  return done(addExt(x, NID_subject_alt_name, names, false));
}

// Builds the subject as O followed by CN. The issuer name is copied from the issuer's subject,
// because chain building matches these two names; without an issuer the new subject serves as
// both. The setters copy the name, so it is freed here in either case.
Result<void> setSubjectAndIssuer(X509* x, const CertProfile& p, X509* issuer) {
  X509_NAME* name = X509_NAME_new();
  auto add = [&](const char* field, const std::string& v) {
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(v.data()),
                                      static_cast<int>(v.size()), -1, 0) == 1;
  };
  bool ok = add("O", p.organization) && add("CN", p.commonName) && X509_set_subject_name(x, name) == 1 &&
            X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name) == 1;
  X509_NAME_free(name);
  if (!ok) return fail(opensslError("x509: cannot set names"));
  return {};
}

}  // namespace

Result<X509Ptr> buildCertificate(const CertProfile& p, EVP_PKEY* subjectKey, X509* issuer,
                                 EVP_PKEY* signerKey, ASN1_INTEGER* serial) {
  X509Ptr x(X509_new());
  if (!x) return fail(opensslError("x509: out of memory"));
  const time_t now = std::time(nullptr);
  const long lifetime = static_cast<long>(std::chrono::seconds(p.lifetime).count());
  if (X509_set_version(x.get(), X509_VERSION_3) != 1 || X509_set_serialNumber(x.get(), serial) != 1 ||
      !ASN1_TIME_set(X509_getm_notBefore(x.get()), now - kBackdateSeconds) ||
      !ASN1_TIME_set(X509_getm_notAfter(x.get()), now + lifetime) || X509_set_pubkey(x.get(), subjectKey) != 1)
    return fail(opensslError("x509: cannot fill certificate"));
  if (auto r = setSubjectAndIssuer(x.get(), p, issuer); !r) return fail(r.error());

  if (auto r = addKeyUsage(x.get(), p.keyUsage); !r) return fail(r.error());
  if (!p.extKeyUsage.empty())
    if (auto r = addExtKeyUsage(x.get(), p.extKeyUsage); !r) return fail(r.error());
  // The subject key identifier written here is what addAuthorityKeyId later reads when this
  // certificate acts as issuer.
  if (p.isCA) {
    if (auto r = addCAConstraints(x.get()); !r) return fail(r.error());
    if (auto r = addSubjectKeyId(x.get()); !r) return fail(r.error());
  }
  if (issuer)
    if (auto r = addAuthorityKeyId(x.get(), issuer); !r) return fail(r.error());
  if (!p.dnsNames.empty() || !p.ipAddresses.empty())
    if (auto r = addSubjectAltNames(x.get(), p); !r) return fail(r.error());

  // Signing must stay last: the signature covers names, dates and extensions, so a later change
  // would invalidate it. X509_sign returns the signature size, hence the test for a positive
  // number.
  if (X509_sign(x.get(), signerKey, EVP_sha256()) <= 0) return fail(opensslError("x509: signing failed"));
  return x;
}

Result<PKeyPtr> generateP256Key() {
  PKeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return fail(opensslError("ecdsa: key generation failed"));
  return key;
}

Result<Asn1IntegerPtr> randomSerial() {
  unsigned char bytes[16];  // 128 uniformly random bits: a number in [0, 2^128)
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    return fail(Error::wrap("generate serial", opensslError("random source")));
  // The bytes are read as an unsigned big-endian number. If the top bit is set, DER puts a zero
  // byte in front, so an encoded serial can take 17 bytes.
  BignumPtr bn(BN_bin2bn(bytes, sizeof bytes, nullptr));
  Asn1IntegerPtr serial(bn ? BN_to_ASN1_INTEGER(bn.get(), nullptr) : nullptr);
  if (!serial) return fail(Error::wrap("generate serial", opensslError("bignum")));
  return serial;
}

std::optional<std::vector<uint8_t>> ipAddressBytes(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string s(text);
  unsigned char buf[16];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) return std::vector<uint8_t>(buf, buf + 4);
  if (inet_pton(AF_INET6, s.c_str(), buf) == 1) {
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(buf, buf + 12, kMapped)) return std::vector<uint8_t>(buf + 12, buf + 16);
    return std::vector<uint8_t>(buf, buf + 16);
  }
  return std::nullopt;
}

}  // namespace qv::tlsutil

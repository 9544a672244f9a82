/*
 * Keeps the probe key as a text file of hex digits, computes proofs under that key and compares
 * them. LoadOrCreateProbeKey and ReadProbeKey accept a file by the same test in keyFromText, so
 * they agree on what counts as a key.
 */
#include "console/probe_proof.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/files.h"
#include "base/random.h"

namespace qv::console {

namespace {

constexpr std::size_t kKeyBytes = 32;

bool isLowerHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The file holds the key as 64 hex digits and a line end.
std::string keyFromText(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() != 2 * kKeyBytes || !isLowerHex(text)) text.clear();
  return text;
}

}  // namespace

Result<std::string> LoadOrCreateProbeKey(const std::string& stateDir) {
  const std::string path = joinPath(stateDir, kProbeKeyFile);
  if (auto content = readFile(path)) {
    std::string key = keyFromText(std::move(*content));
    // A file that holds no key falls through and is replaced. A read error other than NotFound
    // stops instead, so an existing key is not overwritten just because it could not be read.
    if (!key.empty()) return key;
  } else if (!content.error().is(ErrKind::NotFound)) {
    return fail(Error::wrap("probe key", content.error()));
  }
  std::string key = randomHex(kKeyBytes);
  if (Error e = writeFileAtomic(path, key + "\n", 0600)) return fail(Error::wrap("probe key", e));
  return key;
}

std::string ReadProbeKey(const std::string& stateDir) {
  auto content = readFile(joinPath(stateDir, kProbeKeyFile));
  return content ? keyFromText(std::move(*content)) : std::string();
}

bool validProbeNonce(std::string_view nonce) {
  if (nonce.size() < 16 || nonce.size() > 128) return false;
  for (char c : nonce) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The key goes in as the bytes given, so the hex text is not decoded first. A nonce that passes
// validProbeNonce has no newline, so the last newline in the message parts address from nonce.
std::string probeProof(std::string_view key, std::string_view nonce, std::string_view address) {
  std::string msg = "quorvantis-probe\n";
  msg += address;
  msg += '\n';
  msg += nonce;
  unsigned char mac[EVP_MAX_MD_SIZE];
  size_t len = 0;
  if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                 reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), mac, sizeof mac, &len)) {
    return {};
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    out += digits[mac[i] >> 4];
    out += digits[mac[i] & 15];
  }
  return out;
}

bool sameProof(std::string_view a, std::string_view b) {
  // probeProof returns an empty string on failure, and two of those must not match. CRYPTO_memcmp
  // reads the same length from both, hence the size test first.
  return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace qv::console

#include "protocol/secret_book.h"

#include <openssl/crypto.h>

#include "base/random.h"
#include "protocol/code_token.h"

namespace qv::sim {

namespace {
// Spent and expired secrets are kept this long so that a late try is told
// why it fails instead of hearing "unknown".
constexpr std::int64_t kKeepAfterExpiry = 3600;
}  // namespace

SecretBook::SecretBook(Clock now) : now_(std::move(now)) {}

SecretBook::Issued SecretBook::issue(std::string role, std::int64_t ttlSeconds) {
  std::uint8_t raw[32];
  randomBytes(raw, sizeof raw);
  Issued out{base64UrlEncode(raw), now_() + ttlSeconds};
  OPENSSL_cleanse(raw, sizeof raw);
  std::lock_guard lk(mu_);
  pruneLocked(now_());
  entries_.push_back(Entry{out.secret, std::move(role), out.expires, false});
  return out;
}

SecretBook::Redemption SecretBook::redeem(std::string_view secret) {
  std::lock_guard lk(mu_);
  std::int64_t now = now_();
  // Every entry is compared, whichever matches, so the time taken does not
  // depend on the guess.
  Entry* match = nullptr;
  for (auto& e : entries_) {
    bool same = e.secret.size() == secret.size() &&
                CRYPTO_memcmp(e.secret.data(), secret.data(), secret.size()) == 0;
    if (same) match = &e;
  }
  if (!match || secret.empty()) return {Outcome::Unknown, {}};
  if (match->used) return {Outcome::Used, match->role};
  if (now > match->expires) return {Outcome::Expired, match->role};
  match->used = true;
  return {Outcome::Redeemed, match->role};
}

void SecretBook::pruneLocked(std::int64_t now) {
  std::erase_if(entries_, [now](const Entry& e) { return now > e.expires + kKeepAfterExpiry; });
}

}  // namespace qv::sim

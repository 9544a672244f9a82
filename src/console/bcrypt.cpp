/*
 * Turns a password into a salted bcrypt string and checks a password against a stored one, both
 * through crypt_r with a zeroed crypt_data on the heap.
 */
#include "console/bcrypt.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>

namespace qv::console {

Result<std::string> bcryptHash(std::string_view password, int cost) {
  if (password.size() > 72) return fail("bcrypt: password length exceeds 72 bytes");
  if (password.find('\0') != std::string_view::npos) return fail("bcrypt: password contains a NUL character");
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2a$", static_cast<unsigned long>(cost), nullptr, 0, salt, sizeof salt))
    return fail("bcrypt: cannot make a salt");
  auto data = std::make_unique<crypt_data>();
  std::string pw(password);
  const char* out = crypt_r(pw.c_str(), salt, data.get());
  OPENSSL_cleanse(pw.data(), pw.size());
  if (!out || out[0] == '*') return fail("bcrypt: hashing failed");
  std::string hash(out);
  // out points into data, so the wipe has to come after the copy into hash.
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return hash;
}

bool bcryptCompare(std::string_view hash, std::string_view password) {
  if (password.size() > 72 || password.find('\0') != std::string_view::npos) return false;
  if (hash.size() < 7 || hash[0] != '$') return false;
  auto data = std::make_unique<crypt_data>();
  std::string pw(password), h(hash);
  // The stored hash doubles as the setting: crypt_r reads method, cost and salt from its prefix,
  // so the right password reproduces the same string.
  const char* out = crypt_r(pw.c_str(), h.c_str(), data.get());
  OPENSSL_cleanse(pw.data(), pw.size());
  // CRYPTO_memcmp reads h.size() bytes from both sides, so the lengths must be found equal first.
  bool ok = out && out[0] != '*' && std::strlen(out) == h.size() && CRYPTO_memcmp(out, h.data(), h.size()) == 0;
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return ok;
}

}  // namespace qv::console

// bcrypt through the system's libxcrypt, in the standard "$2a$" form.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace qv::console {

inline constexpr int kBcryptCost = 12;

// Hashes password with the given cost. Passwords over 72 bytes are refused,
// as are passwords with NUL bytes (the C interface would cut them short).
Result<std::string> bcryptHash(std::string_view password, int cost = kBcryptCost);
// Whether password matches hash (constant-time comparison of the results).
bool bcryptCompare(std::string_view hash, std::string_view password);

}  // namespace qv::console

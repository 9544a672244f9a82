// The one-time secrets behind the codes this agent hands out. A secret is
// redeemed at most once and only until its expiry; lookups compare against
// every stored secret in constant time, so timing tells nothing about how
// much of a guess was right.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv::sim {

class SecretBook {
 public:
  using Clock = std::function<std::int64_t()>;  // Unix seconds
  explicit SecretBook(Clock now);

  struct Issued {
    std::string secret;
    std::int64_t expires = 0;
  };
  // A fresh random secret for the role, valid for ttlSeconds.
  Issued issue(std::string role, std::int64_t ttlSeconds);

  enum class Outcome { Redeemed, Unknown, Expired, Used };
  struct Redemption {
    Outcome outcome = Outcome::Unknown;
    std::string role;  // the role the secret was issued for
  };
  // Takes the secret once; later tries see Used.
  Redemption redeem(std::string_view secret);

 private:
  struct Entry {
    std::string secret;
    std::string role;
    std::int64_t expires = 0;
    bool used = false;
  };
  void pruneLocked(std::int64_t now);

  Clock now_;
  std::mutex mu_;
  std::vector<Entry> entries_;
};

}  // namespace qv::sim

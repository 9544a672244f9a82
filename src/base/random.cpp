/*
 * Draws bytes from getrandom and spells them in hex; a failure other than an interruption ends the
 * process, so callers have no error to handle.
 */
#include "base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qv {

void randomBytes(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no safe way on without randomness
    }
    // getrandom may deliver fewer bytes than asked for; the loop fills the rest.
    p += got;
    n -= static_cast<std::size_t>(got);
  }
}

std::string randomHex(std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::vector<unsigned char> b(n);
  randomBytes(b.data(), n);
  std::string out;
  out.reserve(2 * n);
  for (unsigned char c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace qv

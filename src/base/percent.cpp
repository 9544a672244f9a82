/*
 * Writes bytes as "%XX" for URLs: percentEscape asks the caller's keep function about each byte
 * and hands the refused ones to appendPercent.
 */
#include "base/percent.h"

namespace qv {

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void appendPercent(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // High four bits first, so "/" (0x2F) becomes "%2F".
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

std::string percentEscape(std::string_view s, bool (*keep)(unsigned char)) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (keep(c))
      out += static_cast<char>(c);
    else
      appendPercent(out, c);
  }
  return out;
}

}  // namespace qv

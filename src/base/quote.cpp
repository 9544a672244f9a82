/*
 * Turns any bytes into double-quoted text in one pass. ASCII bytes are escaped singly; from 0x80
 * up, utf8Seq decides whether a whole character is taken or just one byte shown in hex.
 */
#include "base/quote.h"

#include <cstdint>
#include <cstdio>

namespace qv {

namespace {

// Length of the valid UTF-8 sequence starting at s[i] and its code point, or 0.
size_t utf8Seq(std::string_view s, size_t i, uint32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t min;
  // C0 and C1 could only start overlong forms, and F5 upwards would pass 0x10FFFF. min is the
  // smallest code point that needs n bytes: E0 80 80 decodes to 0, below 0x800, and is refused at
  // the end.
  if (b >= 0xC2 && b <= 0xDF) { n = 2; cp = b & 0x1F; min = 0x80; }
  else if (b >= 0xE0 && b <= 0xEF) { n = 3; cp = b & 0x0F; min = 0x800; }
  else if (b >= 0xF0 && b <= 0xF4) { n = 4; cp = b & 0x07; min = 0x10000; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void appendHex(std::string& out, const char* fmt, unsigned v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, fmt, v);
  out += buf;
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x20 || c == 0x7F) appendHex(out, "\\x%02x", c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t n = utf8Seq(s, i, cp);
    if (n == 0) {
      // Only the bad byte is used up, so reading resumes right behind it: the bytes C3 41 give
      // \xc3 and then a plain A.
      appendHex(out, "\\x%02x", c);
      ++i;
    } else if (cp < 0xA0) {
      appendHex(out, "\\u%04x", cp);  // C1 control characters
      i += n;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out += '"';
  return out;
}

}  // namespace qv

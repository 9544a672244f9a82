/*
 * Replaces five characters special to HTML with entities; escaping the same text twice would
 * double the ampersands.
 */
#include "manual/escape.h"

namespace qv::manual {

void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  // Leaves an eighth extra for entities: 80 bytes reserve 90.
  out.reserve(text.size() + text.size() / 8);
  appendEscaped(out, text);
  return out;
}

}  // namespace qv::manual

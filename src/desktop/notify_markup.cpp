/*
 * Escapes markup in one pass over the bytes; text that already holds "&amp;" becomes "&amp;amp;"
 * and so displays exactly as it was written.
 */
#include "desktop/notifier.h"

namespace qv::desktop {

std::string escapeMarkup(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&#39;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace qv::desktop

#include "control/relay_request.h"

namespace qv::control {

std::string queryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string relayRequest(std::string_view target) {
  return "GET /control/v1/connect?target=" + queryEscape(target) +
         " HTTP/1.1\r\n"
         "Host: quorvantis\r\n"
         "Connection: Upgrade\r\n"
         "Upgrade: quorvantis-relay\r\n"
         "\r\n";
}

}  // namespace qv::control

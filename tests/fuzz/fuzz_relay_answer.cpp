// The relay's answer comes from another machine: reading its head and the
// start of a refusal body must take any bytes, in any pieces.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "control/relay_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 1 + data[0] % 64;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  qv::control::RelayAnswer a;
  std::string buf;
  std::size_t pos = 0, head = 0;
  while (head == 0 && pos < in.size() && buf.size() < qv::control::kRelayHeadLimit) {
    std::size_t n = std::min({piece, in.size() - pos, std::size_t(qv::control::kRelayHeadLimit - buf.size())});
    buf.append(in.substr(pos, n));
    pos += n;
    auto h = a.parseHead(buf);
    if (!h) return 0;
    head = *h;
  }
  if (head == 0) return 0;
  if (head > buf.size()) __builtin_trap();
  if (a.status() != 101) {
    a.feedBody(std::string_view(buf).substr(head));
    for (; pos < in.size(); pos += piece) a.feedBody(in.substr(pos, piece));
    a.endOfInput();
    if (a.body().size() > qv::control::kRefusalBodyLimit) __builtin_trap();
    (void)qv::control::errMessage(a.body());
  }
  return 0;
}

// Pairing codes as the stand-in agent decodes them (bridge tokens and
// /pairing/initiate bodies come from outside): decoding never crashes, and
// a code that decodes encodes back to a code that decodes to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/code_token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto raw = qv::sim::base64UrlDecode(text);
  if (raw) {
    // Only canonical text decodes, so it must encode back to itself.
    if (qv::sim::base64UrlEncode(*raw) != text) std::abort();
  }
  auto code = qv::sim::decodeCode(text, 0);
  if (!code) return 0;
  auto again = qv::sim::decodeCode(qv::sim::encodeCode(*code), 0);
  if (!again || again->Addr != code->Addr || again->Secret != code->Secret || again->LeafFP != code->LeafFP ||
      again->Expires != code->Expires || again->Role != code->Role || again->Name != code->Name)
    std::abort();
  return 0;
}

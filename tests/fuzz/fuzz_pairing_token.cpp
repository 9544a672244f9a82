// Pairing codes as pasted by users: decoding never crashes, and a code that
// decodes encodes back to one that decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pairing/token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto t = qv::pairing::DecodeToken(text, 0);
  if (!t) return 0;
  auto again = qv::pairing::DecodeToken(qv::pairing::EncodeToken(*t), 0);
  if (!again || again->Addr != t->Addr || again->Secret != t->Secret || again->Name != t->Name) __builtin_trap();
  return 0;
}

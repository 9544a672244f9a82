// Key text as it comes from key files and from peers' advertisements.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transport/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = qv::transport::ParseKey(text);
  if (!key) {
    if (key.error().text().empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  // An accepted key survives its own text form.
  const std::string canonical = key->String();
  if (canonical.size() != 44) __builtin_trap();
  auto again = qv::transport::ParseKey(canonical);
  if (!again || !(*again == *key)) __builtin_trap();
  return 0;
}

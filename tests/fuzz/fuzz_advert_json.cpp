// A peer's tunnel advertisement as JSON, as it arrives at pairing and sits in
// the server list: any bytes either read or give an error, ports that read
// are ports, and what reads is written back in a form that reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "transport/advert_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = qv::jsonParse(text);
  if (!v) return 0;
  auto a = qv::transport::advertFromJson(*v);
  if (!a) {
    if (!a.error().text().starts_with("cannot read ")) __builtin_trap();
    return 0;
  }
  if (a->WGPort < 0 || a->WGPort > 65535 || a->ControlPort < 0 || a->ControlPort > 65535) __builtin_trap();
  auto again = qv::transport::advertFromJson(qv::transport::advertToJson(*a));
  if (!again || !(*again == *a)) __builtin_trap();
  return 0;
}

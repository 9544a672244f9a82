// Message records from other programs: any JSON either reads as a record or
// not; a record read renders and writes back without trouble.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "msg/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto v = qv::jsonParse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v) return 0;
  auto m = qv::msg::fromJson(*v);
  if (!m) return 0;
  (void)m->String();
  // Compared as written: a number beyond a double's range reads as NaN,
  // which equals nothing, not even itself, and is written as null.
  auto back = qv::msg::fromJson(qv::msg::toJson(*m));
  if (!back || qv::jsonEncode(qv::msg::toJson(*back)) != qv::jsonEncode(qv::msg::toJson(*m))) __builtin_trap();
  return 0;
}

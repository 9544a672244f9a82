// The server list read from disk: any bytes either load or give an error,
// and whatever loads is written back in a form that loads to the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/rfc3339.h"
#include "console/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)qv::parseRFC3339(text);
  auto recs = qv::console::serversFromJson(text);
  if (!recs) return 0;
  std::string out = qv::console::serversToJson(*recs);
  auto again = qv::console::serversFromJson(out);
  if (!again || qv::console::serversToJson(*again) != out) __builtin_trap();
  return 0;
}

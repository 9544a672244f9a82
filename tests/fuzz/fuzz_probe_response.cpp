// The single-instance probe reads whatever answers on the console's port:
// its HTTP response parser must take any bytes, complete or cut short.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop/probe_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (bool eof : {false, true}) {
    auto r = qv::desktop::parseProbeResponse(in, eof);
    if (r && *r && (*r)->body.size() > qv::desktop::kProbeMaxBody) __builtin_trap();
  }
  return 0;
}

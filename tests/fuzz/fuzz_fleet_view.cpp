// Agents' overview answers: any JSON either reads as a view or gives an
// error; a view read merges and writes without trouble.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "fleet/fleet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto v = qv::jsonParse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v) return 0;
  auto view = qv::fleet::viewFromJson(*v);
  if (!view) return 0;
  qv::fleet::View merged;
  qv::fleet::Merge(merged, &*view);
  qv::fleet::Merge(merged, &*view);
  (void)qv::jsonEncode(qv::fleet::viewToJson(merged));
  return 0;
}

// What tests stage on the stand-in agent's admin endpoint: the view staging
// (PUT /admin/view) and the model (PUT /admin/model). Whatever a body holds,
// it is refused or it builds a view and model figures without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "models/replication_view.h"
#include "models/sim_model.h"
#include "models/view_staging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto v = qv::jsonParse(body);
  if (!v || !v->is_object()) return 0;
  constexpr std::int64_t now = 1797427124632;
  if (auto staged = qv::sim::viewStagingFromJson(v->get_object())) {
    qv::sim::ReplicationView view(qv::sim::NodeFacts{"db1", "master", "1.0", "10.11.6"});
    qv::sim::PeerRecord peer;
    peer.name = "db2";
    peer.role = "replication";
    view.setStaging(*staged);
    (void)qv::jsonEncode(view.build({peer}, now));
    (void)qv::jsonEncode(qv::sim::viewStagingToJson(*staged));
  }
  if (auto model = qv::sim::modelFromJson(v->get_object(), now)) {
    for (std::int64_t t : {now - 5000, now, now + 3600000, now + 86400000})
      (void)qv::jsonEncode(qv::sim::pairMembersAt(*model, "a>b", "b", t)), (void)qv::sim::outageAt(*model, t);
  }
  return 0;
}

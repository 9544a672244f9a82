// Bodies the stand-in agent reads for its MariaDB checks and role switches:
// the admin staging of checks and sizes (PUT /admin/mariadb) and of the
// switch state (PUT /admin/switch), the check codes of a fix, and a paired
// agent's description of its data, from which the copy plan is built.
// Whatever a body holds, it is refused or handled without a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json.hpp>

#include "base/json.h"
#include "models/copy_plan.h"
#include "models/mariadb_state.h"
#include "models/switch_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto v = qv::jsonParse(body);
  if (!v || !v->is_object()) return 0;
  const auto& o = v->get_object();

  qv::sim::MariaDbState db("10.11.6");
  if (db.stage(o)) {
    std::vector<std::string> codes;
    if (const auto* c = o.if_contains("codes"); c && c->is_array())
      for (const auto& e : c->get_array())
        if (e.is_string()) codes.emplace_back(e.get_string());
    (void)db.fix(codes);
    db.restart();
    (void)qv::jsonEncode(db.preflight());
    (void)qv::jsonEncode(db.toJson());
  }

  qv::sim::SwitchState sw;
  if (sw.stage(o)) {
    (void)qv::jsonEncode(sw.toJson());
    (void)qv::jsonEncode(sw.scriptJson());
    (void)sw.running();
    (void)sw.takeFailure("switchover", 0);
    (void)sw.takeWarning("failover");
  }

  // The body as the other agent's summary, against this node's own.
  qv::sim::MariaDbState local("10.6.18");
  (void)qv::jsonEncode(qv::sim::buildCopyPlan(o, local.summary("db2")));
  if (const auto* ver = o.if_contains("version"); ver && ver->is_string())
    (void)qv::sim::compareVersions(ver->get_string(), "10.11.6");
  return 0;
}

// What tests stage on the stand-in agent for the pair dashboard: the
// snapshot staging (PUT /admin/dashboard), seeding (PUT /admin/seed) and
// updates (PUT /admin/update). Whatever a body holds, it is refused or it
// applies to a snapshot, a seed job and an installation without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "models/agent_update.h"
#include "models/dashboard_snapshot.h"
#include "models/dashboard_staging.h"
#include "models/seed_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto v = qv::jsonParse(body);
  if (!v || !v->is_object()) return 0;
  const auto& in = v->get_object();
  constexpr std::int64_t now = 1797427124632;
  if (auto staged = qv::sim::dashboardStagingFromJson(in)) {
    qv::sim::DashboardInputs d;
    d.self = qv::sim::NodeFacts{"db2", "replica", "1.0", "10.11.6"};
    d.tunnelIP = "10.77.0.2";
    d.hostAddr = "127.0.0.3";
    d.nowMs = now;
    qv::sim::PeerRecord peer;
    peer.name = "db1";
    peer.role = "replication";
    peer.addr = "127.0.0.2:9443";
    d.peers = {peer};
    auto snap = qv::sim::buildDashboard(d);
    qv::sim::applyDashboardStaging(*staged, snap, now);
    (void)qv::jsonEncode(snap);
    (void)qv::jsonEncode(qv::sim::dashboardStagingToJson(*staged));
  }
  if (auto seed = qv::sim::seedSettingsFromJson(in)) {
    qv::sim::SeedJob job;
    if (job.start("db1", *seed, now))
      for (std::int64_t t : {now, now + 1000, now + 60000, now + 86400000}) (void)qv::jsonEncode(job.report(t));
  }
  if (auto upd = qv::sim::updateSettingsFromJson(in)) {
    qv::sim::AgentUpdate u("1.4.0");
    u.configure(*upd);
    (void)u.check(now);
    (void)u.install(now);
    for (std::int64_t t : {now, now + 2000, now + 600000}) (void)qv::jsonEncode(u.record(t)), (void)u.restarting(t);
  }
  return 0;
}

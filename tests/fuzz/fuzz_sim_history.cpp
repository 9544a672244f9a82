// Bodies the stand-in agent reads for its history: the admin staging
// (PUT /admin/history), the actions' members (budget, interval, directory,
// moment, marker name and id), markers fetched from a paired agent, and the
// rollback schedule one agent sends the other. Whatever a body holds, it is
// refused or handled without a fault, and the answers stay JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json.hpp>

#include "base/json.h"
#include "models/history_model.h"
#include "models/rollback_job.h"

namespace {

std::int64_t num(const boost::json::object& o, std::string_view k) {
  const auto* v = o.if_contains(k);
  return v && v->is_int64() ? v->get_int64() : 0;
}

std::string str(const boost::json::object& o, std::string_view k) {
  const auto* v = o.if_contains(k);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)qv::sim::parseUtcMs(body);
  auto v = qv::jsonParse(body);
  if (!v || !v->is_object()) return 0;
  const auto& o = v->get_object();
  const std::int64_t now = 1797422400000;  // a fixed present keeps runs repeatable

  qv::sim::HistoryModel h("db2", 7);
  (void)h.stage(o, now);
  (void)h.setKeeping(o.contains("enabled"), num(o, "budget"), num(o, "every"), now);
  (void)h.chooseDir(str(o, "dir"));
  if (auto at = qv::sim::parseUtcMs(str(o, "at"))) (void)h.restoreAt(*at, now + 1000);
  (void)h.restoreToMarker(num(o, "marker"), now + 2000);
  (void)h.addMarker(str(o, "name"), false, now + 3000);
  if (const auto* m = o.if_contains("markers"); m && m->is_array()) h.takeFetched("db1", m->get_array());
  (void)h.pin(num(o, "id"), true);
  (void)h.copyNow(now + 4000);
  std::int64_t every = num(o, "every");
  (void)qv::jsonEncode(h.status(now + 9000));
  (void)qv::jsonEncode(h.sizing(every >= 1 && every <= 30 ? every : 7, num(o, "budget"), now + 9000));
  (void)qv::jsonEncode(h.ownMarkers());
  if (h.restoreReady(now + 60000)) h.afterRollback(now + 60000, now + 61000);
  (void)qv::jsonEncode(h.status(now + 62000));
  (void)h.removeRestore(now + 63000);
  (void)h.setKeeping(false, 0, 0, now + 64000);
  (void)h.clear(now + 65000);
  (void)qv::jsonEncode(h.staging());

  if (auto s = qv::sim::scheduleFromJson(o)) {
    for (std::int64_t t : {s->startMs, s->startMs + s->stepMs, qv::sim::rollbackEndMs(*s), qv::sim::rollbackEndMs(*s) + 1}) {
      (void)qv::sim::rollbackPhase(*s, t);
      (void)qv::jsonEncode(qv::sim::rollbackJob(*s, t));
      (void)qv::jsonEncode(qv::sim::rollbackPart(*s, t));
    }
    (void)qv::jsonEncode(qv::sim::scheduleToJson(*s));
  }
  return 0;
}

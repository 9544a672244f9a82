// What the alerts read from outside: the event log file and the settings
// (from disk or a request) either read or give an error; an agent's view
// read as a fleet view goes through the watcher for a few rounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alerts/event_log.h"
#include "alerts/settings.h"
#include "alerts/watcher.h"
#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto f = qv::alerts::eventLogFromJson(text)) {
    for (const auto& e : f->events) (void)qv::jsonEncode(qv::alerts::eventToJson(e));
  }
  auto v = qv::jsonParse(text);
  if (!v) return 0;
  // Settings whose command names a program are checked against the disk; leave those out.
  if (!(v->is_object() && v->get_object().contains("command"))) (void)qv::alerts::applySettings({}, *v);
  if (auto view = qv::fleet::viewFromJson(*v)) {
    qv::alerts::Watcher w;
    qv::alerts::Round r;
    for (const auto& n : view->Nodes) r.servers.push_back({n.Name, n.Online, ""});
    r.fleet = *view;
    for (int i = 0; i < 3; ++i) (void)w.observe(r, i * 30'000);
    r.fleet.Pairs.clear();
    for (int i = 3; i < 6; ++i) (void)w.observe(r, i * 30'000);
  }
  return 0;
}

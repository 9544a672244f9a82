// Bodies the stand-in agent reads for the dashboard's reports: site-files
// settings, sync and run staging, statistics staging, the verification plan
// and added events. Whatever a body holds, it is refused or it leads to
// reports that build without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "models/activity_stats.h"
#include "models/event_log.h"
#include "models/files_report.h"
#include "models/page_text.h"
#include "models/verify_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto v = qv::jsonParse(body);
  if (!v || !v->is_object()) return 0;
  const auto& in = v->get_object();
  constexpr std::int64_t now = 1797427124632;

  qv::sim::FilesInputs files;
  files.role = "replica";
  files.masters = {"db1"};
  files.nowMs = now;
  qv::sim::FilesModel model;
  (void)model.setSettings(in);
  (void)model.stage(in, now - 1000);
  std::string path = in.contains("path") && in.at("path").is_string() ? std::string(in.at("path").get_string()) : "";
  (void)model.sync(files, path, true);
  for (std::int64_t t : {now, now + 3000, now + 60000, now + 7200000}) {
    files.nowMs = t;
    (void)qv::jsonEncode(model.report(files));
  }
  (void)qv::jsonEncode(model.discover(files));

  if (auto s = qv::sim::statsStagingFromJson(in)) {
    qv::sim::StatsInputs si{"replica", "db1", s->nowS ? *s->nowS * 1000 : now, s->seed.value_or(0)};
    (void)qv::jsonEncode(*qv::sim::statsReport(si, "1h"));
  }

  qv::sim::VerifyJob job;
  if (job.stage(in)) {
    (void)job.start("db1", now);
    for (std::int64_t t : {now, now + 500, now + 100000000})
      if (auto st = job.status(t)) (void)qv::jsonEncode(*st);
  }

  qv::sim::EventLog events(now - 60000, "1.4.0");
  if (auto added = events.add(in, now)) (void)qv::jsonEncode(events.list(100));
  (void)qv::sim::englishOf(*v);
  return 0;
}

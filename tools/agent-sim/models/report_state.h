// What the stand-in agent keeps for the dashboard's reports beside
// replication: site files, the statistics' staging, the MariaDB checks and
// advisor, the verification job and the messages.
#pragma once

#include "models/activity_stats.h"
#include "models/advisor_report.h"
#include "models/event_log.h"
#include "models/files_report.h"
#include "models/verify_job.h"

namespace qv::sim {

struct ReportState {
  ReportState(std::int64_t startedMs, const std::string& version) : events(startedMs, version) {}
  FilesModel files;
  StatsStaging stats;
  AdvisorReport advisor;
  VerifyJob verify;
  EventLog events;
};

}  // namespace qv::sim

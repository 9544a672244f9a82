/*
 * Builds the advisor's answer as one JSON object: a list of findings, the time of the last check
 * and two compression byte counts. The figures are constants, so the role decides which findings
 * appear and the clock decides the check time. Each finding goes through one local helper, which
 * gives them all the same keys in the same order. Between calls the object remembers nothing but
 * the time of the last check.
 */
#include "models/advisor_report.h"

#include <boost/json.hpp>

#include "models/page_text.h"
#include "models/sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

// Copies each string into a JSON array; an empty vector gives an empty array, so "items" is
// present in every finding.
json::array textList(const std::vector<std::string>& v) {
  json::array a;
  for (const auto& s : v) a.push_back(json::string(s));
  return a;
}

}  // namespace

json::object AdvisorReport::report(const std::string& role, std::int64_t nowMs, bool fresh) {
  // Zero means that no check has been made, so the first call stamps the time whatever fresh says.
  // Later calls keep it: a first call at 1000000 ms and a plain one at 1060000 ms both report
  // 1000000, until a fresh call moves it.
  if (fresh || checkedMs_ == 0) checkedMs_ = nowMs;
  json::array findings;
  // items and more have defaults, so a finding without a list still sends "items" as [] and "more"
  // as 0.
  auto add = [&findings](const char* code, const char* area, const char* level, json::value title, json::value measured,
                         json::value why, json::value advice, std::vector<std::string> items = {}, std::int64_t more = 0) {
    json::object f;
    f["code"] = code;
    f["area"] = area;
    f["level"] = level;
    f["title"] = std::move(title);
    f["measured"] = std::move(measured);
    f["why"] = std::move(why);
    f["advice"] = std::move(advice);
    f["items"] = textList(items);
    f["more"] = more;
    findings.push_back(std::move(f));
  };
  json::object none;
  add("buffer_pool", "memory", "ok", pageMsg("InnoDB buffer pool"),
      pageMsg("{pct}% of reads served from memory", {{"pct", 99}}), "", "");
  add("tmp_disk", "memory", "advice", pageMsg("Temporary tables on disk"),
      pageMsg("{pct}% of temporary tables went to disk", {{"pct", 38}}),
      pageMsg("Queries that sort or group large results build temporary tables; on disk they are slow."),
      pageMsg("Raise tmp_table_size and max_heap_table_size to {size}.", {{"size", "64M"}}));
  add("slow_queries", "queries", "warning", pageMsg("Slow queries"),
      pagePlural("{n} query took longer than a second in the last hour",
                 "{n} queries took longer than a second in the last hour", 214),
      pageMsg("Slow queries hold locks and keep the replica busy applying them."),
      pageMsg("Add an index for the queries below, or look at them with EXPLAIN."),
      {"shop.orders WHERE status = ? ORDER BY created", "crm.contacts WHERE email LIKE ?",
       "wiki.revisions WHERE page_id = ?"},
      4);
  add("full_scans", "queries", "advice", pageMsg("Queries without an index"),
      pageMsg("{pct}% of reads scan whole tables", {{"pct", 12}}),
      pageMsg("A full scan reads every row, however few the query needs."),
      pageMsg("Look at the slow queries first: they are usually the same ones."));
  add("no_pk", "tables", "warning", pageMsg("Tables without a primary key"),
      pagePlural("{n} table", "{n} tables", 2), pageMsg("On a replica every change to such a table scans it whole."),
      pageMsg("Add a primary key to each of them."), {"shop.sessions_old", "crm.import_tmp"});
  // Findings with nothing to advise pass "" for why and advice; the keys stay in the record as
  // plain empty strings.
  add("fragmented", "tables", "unknown", pageMsg("Fragmented tables"), pageMsg("measured after a day of running time"), "",
      "");
  add("connections", "connections", "ok", pageMsg("Connections in use"),
      pageMsg("{n} of {max} at the busiest moment", {{"n", 42}, {"max", 151}}), "", "");
  add("aborted", "connections", "advice", pageMsg("Aborted connections"),
      pagePlural("{n} aborted connection in the last hour", "{n} aborted connections in the last hour", 17),
      pageMsg("Clients that do not close their connections use up the connection limit."),
      pageMsg("Check the application's connection pool and its time-outs."));
  // The comparison is exact: a replica gets ten findings, any other role the eight above.
  if (role == "replica") {
    add("parallel_apply", "replication", "advice", pageMsg("Parallel apply"),
        pagePlural("{n} thread applies changes", "{n} threads apply changes", 1),
        pageMsg("One thread applies the master's changes one after the other; busy masters outrun it."),
        pageMsg("Set slave_parallel_threads to {n}.", {{"n", 4}}));
    add("replica_delay", "replication", "ok", pageMsg("Replica delay"), pageMsg("never more than a second behind"), "",
        "");
  }
  json::object out;
  out["findings"] = std::move(findings);
  // The stored time is in milliseconds and is cut to whole seconds here.
  out["checked_at"] = utcText(checkedMs_ / 1000);
  json::object comp;
  comp["on"] = true;
  // 50 MiB of log against 15 MiB sent, so 30% of the volume travels and 70% is saved.
  comp["log_bytes"] = 52428800;
  comp["wire_bytes"] = 15728640;
  out["compression"] = std::move(comp);
  return out;
}

}  // namespace qv::sim

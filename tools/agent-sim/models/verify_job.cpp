/*
 * Simulates a table verification that first checks tables one by one, then waits for chunks to
 * arrive, and ends as done or failed. stage edits the plan for later runs, start copies that plan
 * into the running job, and status computes the whole report from the copy and the time since the
 * start. Because of the copy, staging during a run does not alter it. A negative start time means
 * that there is no job.
 */
#include "models/verify_job.h"

#include <algorithm>
#include <boost/json.hpp>
#include <set>

#include "models/sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

constexpr const char* kTables[] = {"shop.orders", "shop.order_items", "shop.customers", "shop.products",
                                   "shop.sessions", "crm.contacts", "crm.notes", "crm.deals",
                                   "wiki.pages", "wiki.revisions", "wiki.users", "audit.log"};
constexpr std::int64_t kChunksPerTable = 3;

// Past the twelve fixed names the number is the index plus one, so index 12 becomes
// "data.table_13".
std::string tableName(std::int64_t i) {
  constexpr std::int64_t n = std::size(kTables);
  return i < n ? kTables[i] : "data.table_" + std::to_string(i + 1);
}
// A made-up but repeatable size between 1200 and 41199 rows; index 1 gives 1200 + 7919 = 9119.
std::int64_t rowsOf(std::int64_t i) { return 1200 + (i * 7919) % 40000; }

// Anything but an integer becomes -1, which the callers' tests for negative numbers refuse.
std::int64_t intOf(const json::value& v) { return v.is_int64() ? v.get_int64() : v.is_uint64() ? static_cast<std::int64_t>(v.get_uint64()) : -1; }

}  // namespace

Result<void> VerifyJob::start(const std::string& peer, std::int64_t nowMs) {
  // Only the two unfinished phases block a new start; a done or failed job is overwritten.
  if (auto s = status(nowMs); s) {
    std::string phase(s->at("phase").as_string());
    if (phase == "checking" || phase == "waiting") return fail("a verification is already running");
  }
  running_ = plan_;
  peer_ = peer;
  startMs_ = nowMs;
  return {};
}

std::optional<json::object> VerifyJob::status(std::int64_t nowMs) const {
  if (startMs_ < 0) return std::nullopt;
  const VerifyPlan& p = running_;
  std::int64_t e = nowMs - startMs_;
  std::int64_t checkMs = p.tables * p.tableMs;
  // A tableMs of 0 finishes all tables at once and avoids dividing by zero, and the clamp covers a
  // clock earlier than the start. With 12 tables of 500 ms, 1700 ms gives 3 tables done,
  // "shop.products" as the current one and 9 chunks.
  std::int64_t done = std::clamp<std::int64_t>(p.tableMs > 0 ? e / p.tableMs : p.tables, 0, p.tables);
  std::int64_t rows = 0;
  for (std::int64_t i = 0; i < done; ++i) rows += rowsOf(i);
  json::object master;
  master["tables"] = p.tables;
  master["tables_done"] = done;
  master["current"] = done < p.tables ? tableName(done) : "";
  master["rows"] = rows;
  master["chunks"] = done * kChunksPerTable;
  json::object o;
  o["peer"] = peer_;
  o["started"] = utcText(startMs_ / 1000);
  o["error"] = "";
  o["tables_differing"] = json::array();
  o["differences"] = json::array();
  o["finished"] = "";
  std::int64_t arrived = 0;
  if (e < checkMs) {
    o["phase"] = "checking";
  } else if (!p.error.empty()) {
    // A staged error strikes when checking ends, so a failed run skips the waiting phase.
    o["phase"] = "failed";
    o["error"] = p.error;
    o["finished"] = utcText((startMs_ + checkMs) / 1000);
  } else if (e < checkMs + p.waitMs) {
    o["phase"] = "waiting";
    // All tables are done by now, so the chunks grow evenly over the wait: 12 tables have 36
    // chunks, and 500 of 2000 ms gives 9.
    arrived = done * kChunksPerTable * (e - checkMs) / std::max<std::int64_t>(1, p.waitMs);
  } else {
    o["phase"] = "done";
    arrived = done * kChunksPerTable;
    o["finished"] = utcText((startMs_ + checkMs + p.waitMs) / 1000);
    std::set<std::string> seen;
    json::array differing;
    // Several differences may name the same table. Each table is listed once, in order of first
    // appearance, while "differences" keeps every entry. The unguarded reads depend on stage
    // having checked the members.
    for (const auto& d : p.differences) {
      const auto& obj = d.as_object();
      std::string name = std::string(obj.at("db").as_string()) + "." + std::string(obj.at("table").as_string());
      if (seen.insert(name).second) differing.push_back(json::string(name));
    }
    o["tables_differing"] = std::move(differing);
    o["differences"] = p.differences;
  }
  o["master"] = std::move(master);
  o["chunks_arrived"] = arrived;
  return o;
}

Result<void> VerifyJob::stage(const json::object& body) {
  // Works on a copy, so a refused body leaves the plan unchanged.
  VerifyPlan p = plan_;
  for (const auto& kv : body) {
    std::string_view k = kv.key();
    const json::value& v = kv.value();
    if (k == "tables" || k == "table_ms" || k == "wait_ms") {
      std::int64_t n = intOf(v);
      // The times may be 0, which makes their phase pass at once, but at least one table is
      // required.
      if (n < 0 || n > (k == "tables" ? 100000 : 3600000) || (k == "tables" && n < 1))
        return fail("bad request: " + std::string(k) + " must be a positive integer (tables up to 100000, times up to an hour)");
      (k == "tables" ? p.tables : k == "table_ms" ? p.tableMs : p.waitMs) = n;
    } else if (k == "error") {
      if (!v.is_string()) return fail("bad request: error must be a text");
      p.error = std::string(v.get_string());
    } else if (k == "differences") {
      if (!v.is_array()) return fail("bad request: differences must be a list");
      for (const auto& d : v.get_array()) {
        const json::object* o = d.if_object();
        if (!o || !o->contains("db") || !o->at("db").is_string() || !o->contains("table") || !o->at("table").is_string() ||
            !o->contains("master_rows") || intOf(o->at("master_rows")) < 0 || !o->contains("replica_rows") ||
            intOf(o->at("replica_rows")) < 0)
          return fail("bad request: a difference has db, table, master_rows and replica_rows");
      }
      // The given list replaces the earlier one, so an empty list clears the staged differences.
      p.differences = v.get_array();
    } else {
      return fail("bad request: unknown member " + std::string(k));
    }
  }
  plan_ = std::move(p);
  return {};
}

// Drops the job along with the plan, so status returns nothing until the next start.
void VerifyJob::reset() {
  plan_ = VerifyPlan();
  running_ = VerifyPlan();
  startMs_ = -1;
}

// Shows the plan for the next start, which may differ from the one a current job runs with.
json::object VerifyJob::staging() const {
  json::object o;
  o["tables"] = plan_.tables;
  o["table_ms"] = plan_.tableMs;
  o["wait_ms"] = plan_.waitMs;
  o["differences"] = plan_.differences;
  o["error"] = plan_.error;
  return o;
}

}  // namespace qv::sim

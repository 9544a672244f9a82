/*
 * Keeps the state of a simulated MariaDB server in two sets of check codes, failing and awaiting
 * restart, beside plain fields for sizes, paths and database names. The preflight report reads
 * those sets against a fixed table of checks; a fix either clears a code or marks it as waiting, a
 * restart completes the waiting ones, and staging overwrites the state from a JSON body. A waiting
 * code still counts as failing, so the waiting set stays a subset of the failing one. The class
 * takes no lock, so callers that share an object must serialise their calls.
 */
#include "models/mariadb_state.h"

#include <algorithm>

#include <boost/json.hpp>

namespace qv::sim {

namespace json = boost::json;

namespace {

struct CheckDef {
  const char* code;
  const char* title;
  const char* severity;  // "error" blocks replication
  const char* expected;
  const char* good;      // current value once fixed
  const char* bad;       // current value while failing
  bool fixable;
  bool restart;
};

// Row order is the order of the checks in the preflight answer. A fixed row with restart set
// passes through awaitingRestart_ first; a row with fixable unset makes fix() refuse the whole
// request, so only stage() can clear it.
constexpr CheckDef kChecks[] = {
    {"log_bin", "Binary log enabled", "error", "ON", "ON", "OFF", true, true},
    {"binlog_format", "Row-based binary log format", "error", "ROW", "ROW", "MIXED", true, false},
    {"gtid_strict_mode", "Strict GTID mode", "error", "ON", "ON", "OFF", true, false},
    {"server_id", "Unique server_id", "error", "not 1", "2", "1", true, true},
    {"log_slave_updates", "Replicated changes written to the binary log", "warning", "ON", "ON", "OFF", true, true},
    {"innodb_flush_log_at_trx_commit", "Durable commits", "warning", "1", "1", "2", false, false},
};

const CheckDef* findCheck(const std::string& code) {
  for (const auto& c : kChecks)
    if (code == c.code) return &c;
  return nullptr;
}

// An absent key yields dflt, and stage() passes the present value there to keep it. A number
// written as 5.0 is parsed as a double and refused.
Result<std::int64_t> nonNegative(const json::object& in, std::string_view key, std::int64_t dflt) {
  const json::value* v = in.if_contains(key);
  if (!v) return dflt;
  if (!v->is_int64() && !v->is_uint64()) return fail(std::string(key) + " must be a whole number");
  // An unsigned value above the signed maximum turns negative in this cast, for example 2^63 into
  // the lowest int64, so the next check refuses it as well.
  std::int64_t n = v->is_int64() ? v->get_int64() : static_cast<std::int64_t>(v->get_uint64());
  if (n < 0) return fail(std::string(key) + " must not be negative");
  return n;
}

Result<std::vector<std::string>> stringList(const json::value& v, std::string_view key) {
  if (!v.is_array()) return fail(std::string(key) + " must be a list of texts");
  std::vector<std::string> out;
  for (const auto& e : v.get_array()) {
    if (!e.is_string()) return fail(std::string(key) + " must be a list of texts");
    out.emplace_back(e.get_string());
  }
  return out;
}

}  // namespace

MariaDbState::MariaDbState(std::string v) : version(std::move(v)) {}

json::object MariaDbState::preflight() const {
  json::array checks;
  bool ready = true;
  for (const auto& c : kChecks) {
    bool passed = !failing_.contains(c.code);
    // Warnings never block: with only log_slave_updates failing, ready stays true and the summary
    // shows 5 passed of 6 with 0 errors.
    if (!passed && std::string_view(c.severity) == "error") ready = false;
    json::object o;
    o["code"] = c.code;
    o["title"] = c.title;
    o["passed"] = passed;
    o["severity"] = c.severity;
    o["current_value"] = passed ? c.good : c.bad;
    o["expected_value"] = c.expected;
    o["auto_fixable"] = c.fixable;
    o["requires_restart"] = c.restart;
    // Such a check still reports passed as false with its bad value, because its code stays in
    // failing_ until restart().
    if (awaitingRestart_.contains(c.code)) o["awaiting_restart"] = true;
    checks.push_back(std::move(o));
  }
  json::object summary;
  std::int64_t passedCount = 0, errors = 0;
  for (const auto& c : kChecks) {
    bool passed = !failing_.contains(c.code);
    passedCount += passed ? 1 : 0;
    errors += !passed && std::string_view(c.severity) == "error" ? 1 : 0;
  }
  summary["passed"] = passedCount;
  summary["total"] = static_cast<std::int64_t>(std::size(kChecks));
  summary["errors"] = errors;
  json::object out;
  out["ready_for_replication"] = ready;
  out["summary"] = std::move(summary);
  out["checks"] = std::move(checks);
  return out;
}

Result<bool> MariaDbState::fix(const std::vector<std::string>& codes) {
  if (!fixError.empty()) return fail(fixError);
  if (codes.empty()) return fail("no checks to fix");
  // Every code is looked up before the first change. The second loop relies on that when it uses
  // the result of findCheck without testing for null.
  for (const auto& code : codes) {
    const CheckDef* c = findCheck(code);
    if (!c) return fail("unknown check \"" + code + "\"");
    if (!c->fixable) return fail("check \"" + code + "\" cannot be fixed automatically");
  }
  bool restart = false;
  for (const auto& code : codes) {
    // Skips checks that already pass, and a repeat of a code erased earlier in the same list. A
    // list of passing checks therefore returns false.
    if (!failing_.contains(code)) continue;
    if (findCheck(code)->restart) {
      // The code is left in failing_ on purpose of the pending restart; asking again for a waiting
      // code adds nothing to the set but returns true again.
      awaitingRestart_.insert(code);
      restart = true;
    } else {
      failing_.erase(code);
    }
  }
  return restart;
}

void MariaDbState::restart() {
  // Failing checks that nobody fixed are not in this set, so they go on failing after the restart.
  for (const auto& code : awaitingRestart_) failing_.erase(code);
  awaitingRestart_.clear();
}

Result<void> MariaDbState::stage(const json::object& in) {
  // Check everything first, so that a bad body changes nothing.
  std::set<std::string> failing = failing_;
  if (const json::value* v = in.if_contains("failing")) {
    auto list = stringList(*v, "failing");
    if (!list) return fail(list.error());
    // An empty list thus makes every check pass, while an absent member keeps the current set.
    failing.clear();
    for (const auto& code : *list) {
      if (!findCheck(code)) return fail("unknown check \"" + code + "\"");
      failing.insert(code);
    }
  }
  std::vector<std::string> dbs = databases;
  if (const json::value* v = in.if_contains("databases")) {
    auto list = stringList(*v, "databases");
    if (!list) return fail(list.error());
    dbs = *list;
  }
  auto data = nonNegative(in, "data_bytes", dataBytes);
  if (!data) return fail(data.error());
  auto free = nonNegative(in, "free_bytes", freeBytes);
  if (!free) return fail(free.error());
  // Testing the types here lets the assignments at the end call get_string without a test of their
  // own.
  for (std::string_view key : {"version", "datadir", "fix_error"}) {
    const json::value* v = in.if_contains(key);
    if (v && !v->is_string()) return fail(std::string(key) + " must be a text");
  }
  // Old marks must go together with the old failing set. If log_bin were waiting and then staged
  // as failing anew, a leftover mark would let the next restart clear it without a fix.
  if (in.if_contains("failing")) awaitingRestart_.clear();
  failing_ = std::move(failing);
  databases = std::move(dbs);
  dataBytes = *data;
  freeBytes = *free;
  if (const json::value* v = in.if_contains("version")) version = v->get_string();
  if (const json::value* v = in.if_contains("datadir")) datadir = v->get_string();
  // An empty text ends the forced failure, since fix() only tests whether fixError is empty.
  if (const json::value* v = in.if_contains("fix_error")) fixError = v->get_string();
  return {};
}

json::object MariaDbState::toJson() const {
  json::object o;
  json::array failing, waiting, dbs;
  for (const auto& c : failing_) failing.push_back(json::string(c));
  for (const auto& c : awaitingRestart_) waiting.push_back(json::string(c));
  for (const auto& d : databases) dbs.push_back(json::string(d));
  o["failing"] = std::move(failing);
  o["awaiting_restart"] = std::move(waiting);
  o["version"] = version;
  o["datadir"] = datadir;
  o["data_bytes"] = dataBytes;
  o["free_bytes"] = freeBytes;
  o["databases"] = std::move(dbs);
  o["fix_error"] = fixError;
  return o;
}

// Database names become objects with a "name" member here, unlike the plain texts in toJson().
json::object MariaDbState::summary(const std::string& node) const {
  json::object o;
  o["name"] = node;
  o["version"] = version;
  o["datadir"] = datadir;
  o["data_bytes"] = dataBytes;
  o["free_bytes"] = freeBytes;
  json::array dbs;
  for (const auto& d : databases) {
    json::object e;
    e["name"] = d;
    dbs.push_back(std::move(e));
  }
  o["databases"] = std::move(dbs);
  return o;
}

}  // namespace qv::sim

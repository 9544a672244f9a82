// MariaDB checks and the copy plan: GET "/mariadb/preflight", POST
// "/mariadb/preflight/fix", GET "/mariadb/summary" (what a replica-to-be
// asks of its master), GET "/replication/plan?peer=NAME", the preflight of
// a paired agent through the tunnel, and the admin staging of the checks.
#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"
#include "models/copy_plan.h"

namespace qv::sim {

Task<void> Agent::handleMariadbPreflight(ResponseWriter& w, HttpRequest&) {
  writeJson(w, 200, mariadb_.preflight());
  co_return;
}

Task<void> Agent::handlePreflightFix(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonBody(r, 16384);
  const json::value* codes = in ? in->if_contains("codes") : nullptr;
  if (!codes || !codes->is_array()) {
    writeError(w, 400, "codes must be a list of check codes");
    co_return;
  }
  std::vector<std::string> list;
  for (const auto& c : codes->get_array()) {
    if (!c.is_string()) {
      writeError(w, 400, "codes must be a list of check codes");
      co_return;
    }
    list.emplace_back(c.get_string());
  }
  auto restart = mariadb_.fix(list);
  if (!restart) {
    writeError(w, 400, restart.error().text());
    co_return;
  }
  json::object o;
  // One result per check asked for; a fix that fails refuses them all above.
  json::array results;
  for (const auto& code : list) {
    json::object one;
    one["code"] = code;
    one["applied"] = true;
    one["error"] = "";
    results.push_back(std::move(one));
  }
  o["results"] = std::move(results);
  o["any_requires_restart"] = *restart;
  o["written_to"] = "/etc/mysql/mariadb.conf.d/99-quorvantis.cnf";
  writeJson(w, 200, o);
}

Task<void> Agent::handleMariadbSummary(ResponseWriter& w, HttpRequest&) {
  writeJson(w, 200, mariadb_.summary(opt_.name));
  co_return;
}

// A paired agent's MariaDB checks, asked of it through the tunnel (the
// console also uses this to see that the tunnel works).
Task<void> Agent::handlePreflight(ResponseWriter& w, HttpRequest& r) {
  std::string name = r.pathValue("name");
  auto peer = peers_->get(name);
  if (!peer || peer->role == "console") {
    writeError(w, 404, "unknown peer \"" + name + "\"");
    co_return;
  }
  auto ctx = Context::withTimeout(r.ctx, std::chrono::seconds(4), ex_);
  auto res = co_await callPeerText(ctx, name, "GET", "/mariadb/preflight", "");
  if (!res || !res->is_object()) {
    writeError(w, 502, res ? name + " answered without checks" : res.error().text());
    co_return;
  }
  json::object o = std::move(res->get_object());
  o["ok"] = true;
  o["peer"] = name;
  writeJson(w, 200, o);
}

Task<void> Agent::handlePlan(ResponseWriter& w, HttpRequest& r) {
  std::string name = queryParam(r.rawQuery, "peer");
  auto peer = name.empty() ? std::nullopt : peers_->get(name);
  if (!peer || peer->role != "replication") {
    writeError(w, 404, name.empty() ? "peer is required" : name + " is not paired for replication");
    co_return;
  }
  auto ctx = Context::withTimeout(r.ctx, std::chrono::seconds(6), ex_);
  auto master = co_await callPeerText(ctx, name, "GET", "/mariadb/summary", "");
  if (!master || !master->is_object()) {
    writeError(w, 502, master ? name + " did not describe its data" : master.error().text());
    co_return;
  }
  writeJson(w, 200, buildCopyPlan(master->get_object(), mariadb_.summary(opt_.name)));
}

// Staging of the checks and sizes; POST /admin/mariadb/restart stands for
// "systemctl restart mariadb".
Task<void> Agent::adminMariadb(ResponseWriter& w, HttpRequest& r) {
  if (r.method == "PUT" || r.method == "POST") {
    auto in = co_await readJsonBody(r, 65536);
    if (!in) {
      writeError(w, 400, "bad request: the body must be a JSON object");
      co_return;
    }
    if (auto s = mariadb_.stage(*in); !s) {
      writeError(w, 400, "bad request: " + s.error().text());
      co_return;
    }
  } else if (r.method == "DELETE") {
    mariadb_ = MariaDbState(opt_.mariadb);
  } else if (r.method != "GET") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  writeJson(w, 200, mariadb_.toJson());
}

Task<void> Agent::adminMariadbRestart(ResponseWriter& w, HttpRequest&) {
  mariadb_.restart();
  writeJson(w, 200, mariadb_.toJson());
  co_return;
}

}  // namespace qv::sim

// The control calls of the pair dashboard besides the snapshot: seeding this
// node from a paired master and the agent's own updates; and their admin
// counterparts, with the staging of the snapshot itself.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"

namespace qv::sim {

// Starts and reports the seeding of this node, serves the agent's update calls, and lets the admin
// side stage the settings behind them. handleSeed checks the request before seed_ starts the job,
// then leaves the rest to followSeed, which runs detached, so the caller learns of progress by
// asking with GET. The admin handlers share adminSetting, which works on the target it is given:
// the agent's own member for the dashboard and the seed, a copy for the updates.
Task<void> Agent::handleSeed(ResponseWriter& w, HttpRequest& r) {
  std::int64_t now = unixNowMillis();
  if (r.method == "GET") {
    if (!seed_.exists()) writeError(w, 404, "no seed job");
    else writeJson(w, 200, seed_.report(now));
    co_return;
  }
  auto in = co_await readJsonBody(r, 4096);
  if (!in) {
    writeError(w, 400, "bad request: the body must be a JSON object");
    co_return;
  }
  std::string peer = jsonString(*in, "peer").value_or("");
  // Kept as a raw value so that the check below can insist on the JSON value true; 1 or "true" is
  // refused like a missing member.
  const json::value* replace = in->if_contains("replace_local_data");
  if (peer.empty()) {
    writeError(w, 400, "peer is required");
    co_return;
  }
  auto rec = peers_->get(peer);
  if (!rec || rec->role == "console") {
    writeError(w, 400, "not paired with " + peer);
    co_return;
  }
  if (!replace || !replace->is_bool() || !replace->get_bool()) {
    writeError(w, 400, "replace_local_data must be true: seeding replaces this node's MariaDB data");
    co_return;
  }
  // The staged seed settings are handed over at the start. A refusal by seed_ is answered with
  // 409, and no follower is spawned.
  if (auto started = seed_.start(peer, seedSettings_, now); !started) {
    writeError(w, 409, started.error().text());
    co_return;
  }
  // Roles change on both agents once the copy replicates.
  asio::co_spawn(ex_, followSeed(), asio::detached);
  writeJson(w, 200, json::object{{"ok", true}});
}

Task<void> Agent::handleUpdate(ResponseWriter& w, HttpRequest&) {
  writeJson(w, 200, update_.record(unixNowMillis()));
  co_return;
}

Task<void> Agent::handleUpdateCheck(ResponseWriter& w, HttpRequest&) {
  writeJson(w, 200, update_.check(unixNowMillis()));
  co_return;
}

Task<void> Agent::handleUpdateInstall(ResponseWriter& w, HttpRequest&) {
  // A refused install comes back as an error and gives 409; otherwise the result is the version
  // reported as "to".
  auto to = update_.install(unixNowMillis());
  if (!to) {
    writeError(w, 409, to.error().text());
    co_return;
  }
  writeJson(w, 200, json::object{{"to", *to}});
}

namespace {

// GET shows, PUT replaces through parse, DELETE resets; a bad body changes nothing.
template <typename T, typename Parse, typename Show>
Task<void> adminSetting(ResponseWriter& w, HttpRequest& r, T& target, Parse parse, Show show) {
  if (r.method == "PUT" || r.method == "POST") {
    auto in = co_await readJsonBody(r, 1 << 20);
    if (!in) {
      writeError(w, 400, "bad request: the body must be a JSON object");
      co_return;
    }
    // The new value is parsed in full before the target is touched.
    auto v = parse(*in);
    if (!v) {
      writeError(w, 400, "bad request: " + v.error().text());
      co_return;
    }
    target = std::move(*v);
  } else if (r.method == "DELETE") {
    // Resets to the defaults of the type, so these must be the wanted starting state.
    target = T{};
  } else if (r.method != "GET") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  // GET, PUT, POST and DELETE all end here, so a change is answered with the value now in force.
  writeJson(w, 200, show(target));
}

}  // namespace

Task<void> Agent::adminDashboard(ResponseWriter& w, HttpRequest& r) {
  co_await adminSetting(w, r, dashStaging_, dashboardStagingFromJson, dashboardStagingToJson);
}

Task<void> Agent::adminSeed(ResponseWriter& w, HttpRequest& r) {
  co_await adminSetting(w, r, seedSettings_, seedSettingsFromJson, seedSettingsToJson);
}

Task<void> Agent::adminUpdate(ResponseWriter& w, HttpRequest& r) {
  // adminSetting edits a local copy, and configure then hands it to update_. This also happens
  // after a GET or a refused body, with the settings unchanged.
  UpdateSettings s = update_.settings();
  co_await adminSetting(w, r, s, updateSettingsFromJson, updateSettingsToJson);
  update_.configure(std::move(s));
}

}  // namespace qv::sim

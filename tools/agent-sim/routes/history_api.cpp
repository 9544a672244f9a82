// The history endpoints and putting production back: one handler for the
// paths under "/history", "/replication/rollback" and the master's
// "/replication/peer-rollback", and the admin staging (/admin/history).
// The rollback shows in the switch state of both ends (switch_state.h).
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"
#include "models/sim_clock.h"
#include "routes/history_api.h"

namespace qv::sim {

namespace {

// Serves the history of a node and plays a rollback on both of its ends. handleHistory strips the
// API prefix, passes the request to the HistoryModel and turns a returned refusal into an error
// answer. For a rollback, startRollback sends one schedule to the master and then runs runRollback
// here, while the master runs followRollback. Both work out the phase from that schedule and their
// own clock, so no further messages pass between them. The state behind history() is shared by the
// handlers, the marker fetch and the admin staging.
constexpr std::string_view kApi = "/control/v1/api/v1";
// The least time from the end of one marker fetch to the start of the next.
constexpr std::int64_t kFetchEveryMs = 3000;

void writeOk(ResponseWriter& w) {
  json::object o;
  o["ok"] = true;
  writeJson(w, 200, o);
}

// A missing member and one that is not a boolean both read as false; the text "true" does not
// count.
bool boolOf(const json::object& o, std::string_view k) {
  auto it = o.find(k);
  return it != o.end() && it->value().is_bool() && it->value().get_bool();
}

// Numbers can arrive as any of three JSON kinds. Fractions are cut off, so 7.9 gives 7, and a
// negative floating-point value gives nothing, while a negative integer passes and is left to the
// caller to judge.
std::optional<std::int64_t> intMember(const json::object& o, std::string_view k) {
  auto it = o.find(k);
  if (it == o.end()) return std::nullopt;
  const auto& v = it->value();
  if (v.is_int64()) return v.get_int64();
  // The bounds here and on the next line keep each cast within the range of int64.
  if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(v.get_uint64());
  if (v.is_double() && v.get_double() >= 0 && v.get_double() < 9e18) return static_cast<std::int64_t>(v.get_double());
  return std::nullopt;
}

std::optional<std::int64_t> numberParam(std::string_view rawQuery, std::string_view key) {
  std::string v = queryParam(rawQuery, key);
  // Digits only and at most 18 of them: the largest such number, 999999999999999999, still fits in
  // int64, so stoll cannot throw.
  if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoll(v);
}

void refuse(ResponseWriter& w, const HistoryRefusal& r) { writeError(w, r.status, r.text); }

}  // namespace

void Agent::buildHistoryRoutes() {
  auto route = [this](std::string_view pattern) {
    // The paths share one handler, which tells them apart itself; a new path needs a pattern here
    // as well as a branch in handleHistory.
    controlRoutes_.handle(pattern, [this](ResponseWriter& w, HttpRequest& r) {
      return unlessOutage(&Agent::handleHistory, w, r);
    });
  };
  const std::string api(kApi);
  route(api + "/history");
  route(api + "/history/");
  route("POST " + api + "/replication/rollback");
  route("POST " + api + "/replication/peer-rollback");
  // The admin route does not pass through unlessOutage, so the staging can still be changed while
  // the control API is silent.
  adminRoutes_.handle("/admin/history", [this](ResponseWriter& w, HttpRequest& r) { return adminHistory(w, r); });
}

HistoryState& Agent::history() {
  // Created on first use, so callers never meet a null state. DELETE in adminHistory puts a new
  // object in its place.
  if (!history_) history_ = std::make_shared<HistoryState>(opt_.name, 0);
  return *history_;
}

// The history server fetches the markers made on its masters now and then.
Task<void> Agent::fetchPeerMarkers() {
  // The coroutine runs detached, so it holds the agent alive itself until it ends.
  auto self = shared_from_this();
  HistoryState& h = history();
  // Set before the first wait, so status requests that come in meanwhile do not start a second
  // fetch.
  h.fetching = true;
  for (const auto& p : peers_->list()) {
    if (p.role != "replication") continue;
    auto ctx = Context::withTimeout(life_, std::chrono::seconds(4), ex_);
    auto v = co_await callPeer(ctx, p.name, "GET", "/history/markers", std::nullopt);
    // A master that is unreachable or answers in another form is skipped, and the others are still
    // asked.
    if (!v || !v->is_object() || !v->get_object().contains("markers") || !v->get_object().at("markers").is_array()) continue;
    h.model.takeFetched(p.name, v->get_object().at("markers").get_array());
  }
  // The time is taken at the end, so slow masters, each with up to four seconds, do not eat into
  // the pause before the next fetch.
  h.lastFetchMs = unixNowMillis();
  h.fetching = false;
}

Task<void> Agent::handleHistory(ResponseWriter& w, HttpRequest& r) {
  HistoryState& h = history();
  // Turns "/control/v1/api/v1/history/sizing" into "/history/sizing". This relies on each route to
  // this handler beginning with kApi.
  const std::string path = r.path.substr(kApi.size());
  const std::int64_t now = unixNowMillis();
  if (r.method == "GET") {
    if (path == "/history") {
      // The fetch runs beside the answer, not before it, so its markers show up in a later status.
      // lastFetchMs starts at 0, so the first request on a replica fetches at once.
      if (opt_.role == "replica" && h.fetchMarkers && !h.fetching && now - h.lastFetchMs >= kFetchEveryMs)
        asio::co_spawn(ex_, fetchPeerMarkers(), asio::detached);
      writeJson(w, 200, h.model.status(now));
    } else if (path == "/history/sizing") {
      // A value that is missing or not made of digits falls back to 7 days, whereas a number out
      // of range, such as 0 or 31, is refused.
      auto every = numberParam(r.rawQuery, "every").value_or(7);
      if (every < 1 || every > 30) {
        writeError(w, 400, "every must be a number of days from 1 to 30");
        co_return;
      }
      writeJson(w, 200, h.model.sizing(every, numberParam(r.rawQuery, "budget").value_or(0), now));
    } else if (path == "/history/markers") {
      json::object o;
      o["markers"] = h.model.ownMarkers();
      writeJson(w, 200, o);
    } else {
      writeError(w, 404, "not found");
    }
    co_return;
  }
  if (r.method != "POST") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  auto in = co_await readJsonBody(r, 65536);
  if (!in) {
    writeError(w, 400, "bad request: the body must be a JSON object");
    co_return;
  }
  // Stays empty when the model accepts the change; the branches that do not answer for themselves
  // share the reply at the end.
  std::optional<HistoryRefusal> no;
  if (path == "/history/settings") {
    // A body with "dir" only chooses the directory; other members in it, such as "enabled", are
    // not looked at.
    if (in->contains("dir")) {
      if (!in->at("dir").is_string()) {
        writeError(w, 400, "give the whole path, starting with /");
        co_return;
      }
      no = h.model.chooseDir(std::string(in->at("dir").get_string()));
    } else if (!boolOf(*in, "enabled")) {
      // Leaving out "enabled" has the same effect as false: keeping is switched off.
      no = h.model.setKeeping(false, 0, 0, now);
    } else {
      auto budget = intMember(*in, "budget"), every = intMember(*in, "every");
      if (!budget || !every) {
        writeError(w, 400, "budget and every are needed to keep the history");
        co_return;
      }
      no = h.model.setKeeping(true, *budget, *every, now);
    }
  } else if (path == "/history/clear") {
    no = h.model.clear(now);
  } else if (path == "/history/copy") {
    no = h.model.copyNow(now);
  } else if (path == "/history/restore") {
    // "marker" wins when both it and "at" are given, and a bad marker id is refused rather than
    // falling back to the time.
    if (in->contains("marker")) {
      auto id = intMember(*in, "marker");
      if (!id) {
        writeError(w, 400, "marker must be a marker id");
        co_return;
      }
      no = h.model.restoreToMarker(*id, now);
    } else {
      auto at = in->contains("at") && in->at("at").is_string() ? parseUtcMs(in->at("at").get_string()) : std::nullopt;
      if (!at) {
        writeError(w, 400, "at must be a UTC time such as 2026-12-16T10:30:00Z");
        co_return;
      }
      no = h.model.restoreAt(*at, now);
    }
  } else if (path == "/history/restore/remove") {
    no = h.model.removeRestore(now);
  } else if (path == "/history/markers") {
    auto m = h.model.addMarker(jsonString(*in, "name").value_or(""), false, now);
    if (!m) {
      writeError(w, 400, m.error().text());
      co_return;
    }
    json::object o;
    o["id"] = m->id;
    o["at"] = utcTextMs(m->atMs);
    o["name"] = m->name;
    writeJson(w, 200, o);
    co_return;
  } else if (path == "/history/markers/pin") {
    auto id = intMember(*in, "id");
    if (!id) {
      writeError(w, 400, "id must be a marker id");
      co_return;
    }
    no = h.model.pin(*id, boolOf(*in, "pinned"));
  } else if (path == "/replication/rollback") {
    // startRollback writes its own answer in each case, so the shared reply below must be skipped.
    co_await startRollback(w, r.ctx, *in, now);
    co_return;
  } else if (path == "/replication/peer-rollback") {
    auto s = scheduleFromJson(*in);
    // The schedule has to name this agent as the master and one of its replication peers as the
    // replica; otherwise this node could be frozen by a rollback that is not its own.
    if (!s || s->master != opt_.name || !replicationPeer(s->replica)) {
      writeError(w, 400, s ? "not a rollback of " + opt_.name + " by a replica of it" : s.error().text());
      co_return;
    }
    asio::co_spawn(ex_, followRollback(*s), asio::detached);
  } else {
    writeError(w, 404, "not found");
    co_return;
  }
  if (no) refuse(w, *no);
  else writeOk(w);
}

// POST "/replication/rollback" on the history server: checks, tells the
// master the schedule, and runs the job from the clock.
Task<void> Agent::startRollback(ResponseWriter& w, Ctx rctx, const json::object& in, std::int64_t now) {
  HistoryState& h = history();
  std::string peer = jsonString(in, "peer").value_or("");
  std::string confirm = jsonString(in, "confirm").value_or("");
  while (!confirm.empty() && std::isspace(static_cast<unsigned char>(confirm.back()))) confirm.pop_back();
  while (!confirm.empty() && std::isspace(static_cast<unsigned char>(confirm.front()))) confirm.erase(0, 1);
  // The checks come before anything changes on either side, so a refused request leaves both
  // agents as they were.
  if (switch_.running()) {
    writeError(w, 409, "a role job is running on this server");
    co_return;
  }
  auto rec = peers_->get(peer);
  if (!rec || rec->role != "replication") {
    writeError(w, 400, "\"" + peer + "\" is not the master of this server");
    co_return;
  }
  if (confirm != peer) {
    writeError(w, 400, "type the name of the master (" + peer + ") to confirm");
    co_return;
  }
  if (!h.model.restoreReady(now)) {
    writeError(w, 409, "there is no second MariaDB ready to put production back to");
    co_return;
  }
  // The schedule holds all that both ends need: with the start time and the step length, 2000 ms
  // unless staged otherwise, each can tell the phase at any moment.
  RollbackSchedule s;
  s.master = peer;
  s.replica = opt_.name;
  s.startMs = now;
  s.stepMs = h.rollbackStepMs;
  s.stay = boolOf(in, "stay");
  s.failPhase = h.failRollbackPhase;
  s.error = h.failRollbackError;
  s.what = h.model.restoreWhat();
  auto ctx = Context::withTimeout(rctx, std::chrono::seconds(10), ex_);
  // The master is told before anything starts here. If the call fails, no job is set and a staged
  // failure stays in place for the next attempt.
  auto told = co_await callPeer(ctx, peer, "POST", "/replication/peer-rollback", scheduleToJson(s));
  if (!told) {
    writeError(w, 502, "cannot reach " + peer + ": " + told.error().text());
    co_return;
  }
  // The staged failure is already in the schedule, so clearing it now limits it to this one
  // rollback.
  h.failRollbackPhase.clear();
  h.failRollbackError.clear();
  // Set before the coroutine is spawned, so that the job is in place by the time the answer goes
  // out.
  switch_.job = rollbackJob(s, now);
  asio::co_spawn(ex_, runRollback(s), asio::detached);
  writeOk(w);
}

// The job on the history server, step by step from the schedule. When it
// is done the history holds what was left behind, and with "stay" this
// node keeps the master's role.
Task<void> Agent::runRollback(RollbackSchedule s) {
  auto self = shared_from_this();
  std::int64_t now = unixNowMillis();
  for (;;) {
    now = unixNowMillis();
    // Leaves before storing the ended job, because the steps after the loop must come first.
    if (!rollbackRunning(s, now)) break;
    switch_.job = rollbackJob(s, now);
    co_await sleepCtx(life_, std::chrono::milliseconds(200));
    // The agent is shutting down, so the job is left as it stands, with no change of history or
    // role.
    if (life_->done()) co_return;
  }
  // The history and the role change before the job shows as ended, so that
  // whoever sees it ended also sees what it left.
  if (rollbackPhase(s, now) == "done") {
    // history() is asked for here and not before the loop, so a state replaced during the waits is
    // the one that gets the result.
    history().model.afterRollback(s.startMs, now);
    if (s.stay) setRole("master");
  }
  switch_.job = rollbackJob(s, now);
}

// The master's part: writes frozen while announced, the "rollback" member
// through its phases; with "stay" it ends as the replica.
Task<void> Agent::followRollback(RollbackSchedule s) {
  auto self = shared_from_this();
  for (;;) {
    std::int64_t now = unixNowMillis();
    // Stored before the test for the end, so the last phase is also written once before the loop
    // stops.
    switch_.rollback = rollbackPart(s, now);
    std::string phase = rollbackPhase(s, now);
    if (phase == "announced") {
      json::object f;
      f["peer"] = s.replica;
      // utcText takes seconds and the schedule counts milliseconds.
      f["since"] = utcText(s.startMs / 1000);
      switch_.frozen = std::move(f);
    } else if (switch_.frozen && switch_.frozen->if_contains("why") == nullptr) {
      // Only a freeze without "why" is lifted, which is the form set above; one that carries "why"
      // stays.
      switch_.frozen.reset();
    }
    if (!rollbackRunning(s, now)) break;
    co_await sleepCtx(life_, std::chrono::milliseconds(200));
    if (life_->done()) co_return;
  }
  // The counterpart of runRollback, which makes the other node the master under the same
  // condition. A failed rollback leaves both roles alone.
  if (s.stay && rollbackPhase(s, unixNowMillis()) == "done") setRole("replica");
}

// Staging: the model's members, and "fail_rollback": {"phase", "error"},
// "rollback_step_s", "fetch_markers"; DELETE starts over with nothing kept.
Task<void> Agent::adminHistory(ResponseWriter& w, HttpRequest& r) {
  HistoryState& h = history();
  const std::int64_t now = unixNowMillis();
  if (r.method == "PUT" || r.method == "POST") {
    auto in = co_await readJsonBody(r, 65536);
    if (!in) {
      writeError(w, 400, "bad request: the body must be a JSON object");
      co_return;
    }
    // The members handled here are erased from the body, so that the model's stage gets only what
    // is left.
    if (auto it = in->find("fail_rollback"); it != in->end()) {
      const json::object* f = it->value().if_object();
      std::string phase = f ? jsonString(*f, "phase").value_or("") : "";
      if (phase != "announced" && phase != "copying" && phase != "returning") {
        writeError(w, 400, "bad request: fail_rollback.phase must be announced, copying or returning");
        co_return;
      }
      h.failRollbackPhase = phase;
      h.failRollbackError = jsonString(*f, "error").value_or("the rollback did not go through");
      in->erase(it);
    }
    if (auto v = intMember(*in, "rollback_step_s")) {
      // Seconds are held between 1 and 3600 and stored as milliseconds: 0 becomes 1000 and 5
      // becomes 5000.
      h.rollbackStepMs = std::clamp<std::int64_t>(*v, 1, 3600) * 1000;
      in->erase("rollback_step_s");
    }
    if (auto it = in->find("fetch_markers"); it != in->end()) {
      h.fetchMarkers = it->value().is_bool() && it->value().get_bool();
      in->erase(it);
    }
    if (auto e = h.model.stage(*in, now); !e) {
      writeError(w, 400, "bad request: " + e.error().text());
      co_return;
    }
  } else if (r.method == "DELETE") {
    // A whole new state also puts the step length, the staged failure and the marker fetching back
    // to their defaults.
    history_ = std::make_shared<HistoryState>(opt_.name, 0);
  } else if (r.method != "GET") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  // Asks history() again instead of using h, which after DELETE would refer to the state just
  // dropped.
  json::object o = history().model.staging();
  o["status"] = history().model.status(now);
  writeJson(w, 200, o);
}

}  // namespace qv::sim

// Role switches: GET "/replication/switch", the jobs POST
// "/replication/switchover", "/replication/failover" and
// "/replication/rejoin", "/replication/only-here/save",
// "/replication/hold/release"; the calls one agent makes on the other
// during a switch ("/replication/peer-*"); the admin staging of the switch
// state. A job runs step by step over seconds; the roles it changes are the
// agents' own, so /dashboard and /overview of both agents follow.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"
#include "models/sim_clock.h"

namespace qv::sim {

namespace {

// The one replication position used here: it fills {pos} in the log lines and is recorded as the
// last master position of a takeover.
constexpr const char* kPosition = "0-1-48213";

// Returns a copy, and an empty array if the job has no log or the log isn't an array, so callers
// can append without checking.
json::array lines(const json::object& job) {
  const json::value* l = job.if_contains("log");
  return l && l->is_array() ? l->get_array() : json::array();
}

std::string nowText() { return utcText(unixNow()); }

// A log line with {peer} and {pos} filled in.
std::string fill(std::string line, const std::string& peer) {
  // After each replacement the search resumes behind the inserted text, so a peer name that itself
  // contains "{peer}" can't make the loop run for ever. The peer is filled in first, then the
  // position.
  for (auto [ph, v] : {std::pair<std::string, std::string>{"{peer}", peer}, {"{pos}", kPosition}})
    for (auto at = line.find(ph); at != std::string::npos; at = line.find(ph, at + v.size())) line.replace(at, ph.size(), v);
  return line;
}

}  // namespace

void Agent::buildRoleRoutes() {
  // Control routes go through unlessOutage, so a staged outage covers them; the admin routes below
  // call their handler directly and stay outside it.
  auto route = [this](std::string_view pattern, ControlHandler fn) {
    controlRoutes_.handle(pattern, [this, fn](ResponseWriter& w, HttpRequest& r) { return unlessOutage(fn, w, r); });
  };
  const std::string api = "/control/v1/api/v1";
  route("GET " + api + "/mariadb/preflight", &Agent::handleMariadbPreflight);
  route("POST " + api + "/mariadb/preflight/fix", &Agent::handlePreflightFix);
  route("GET " + api + "/mariadb/summary", &Agent::handleMariadbSummary);
  route("GET " + api + "/replication/plan", &Agent::handlePlan);
  route("GET " + api + "/replication/switch", &Agent::handleSwitchState);
  route("POST " + api + "/replication/switchover", &Agent::handleRoleJob);
  route("POST " + api + "/replication/failover", &Agent::handleRoleJob);
  route("POST " + api + "/replication/rejoin", &Agent::handleRoleJob);
  route("POST " + api + "/replication/only-here/save", &Agent::handleOnlyHereSave);
  route("POST " + api + "/replication/hold/release", &Agent::handleHoldRelease);
  route("POST " + api + "/replication/peer-role", &Agent::handlePeerRole);
  route("POST " + api + "/replication/peer-freeze", &Agent::handlePeerFreeze);
  route("POST " + api + "/replication/peer-fence", &Agent::handlePeerFence);

  auto admin = [this](std::string_view pattern, Task<void> (Agent::*fn)(ResponseWriter&, HttpRequest&)) {
    adminRoutes_.handle(pattern, [this, fn](ResponseWriter& w, HttpRequest& r) { return (this->*fn)(w, r); });
  };
  admin("/admin/mariadb", &Agent::adminMariadb);
  admin("POST /admin/mariadb/restart", &Agent::adminMariadbRestart);
  admin("/admin/switch", &Agent::adminSwitch);
}

// The role is held both in the options, which the handlers check, and in the view. Changes go
// through here so that the two don't drift apart.
void Agent::setRole(const std::string& role) {
  opt_.role = role;
  view_.setSelfRole(role);
}

// False for an unknown name and also for a peer paired in another role. The handlers that take a
// peer from the body use this as their gate.
bool Agent::replicationPeer(const std::string& name) const {
  auto p = peers_->get(name);
  return p && p->role == "replication";
}

Task<void> Agent::handleSwitchState(ResponseWriter& w, HttpRequest&) {
  writeJson(w, 200, switch_.toJson());
  co_return;
}

// Checks everything that can be refused, records the job and starts it in the background. The 200
// therefore means "started"; the outcome is found in the job that GET "/replication/switch"
// reports.
Task<void> Agent::handleRoleJob(ResponseWriter& w, HttpRequest& r) {
  // The last path segment names the job: ".../replication/failover" gives "failover". The segment
  // also selects the branch in runRoleJob, so a new route needs a matching branch there.
  const std::string kind = r.path.substr(r.path.rfind('/') + 1);
  auto in = co_await readJsonBody(r, 4096);
  if (!in) {
    writeError(w, 400, "bad request");
    co_return;
  }
  const std::string peer = jsonString(*in, "peer").value_or("");
  // No co_await lies between this check and the setting of switch_.job, so on a single-threaded
  // executor two requests can't both get past it. Keep awaits out of that stretch.
  if (switch_.running()) {
    writeError(w, 409, "a role job is already running");
    co_return;
  }
  if (!replicationPeer(peer)) {
    writeError(w, 400, peer.empty() ? "peer is required" : peer + " is not paired for replication");
    co_return;
  }
  if (kind == "switchover" || kind == "failover") {
    if (opt_.role != "replica") {
      writeError(w, 409, "only a replica can take the master's role");
      co_return;
    }
  }
  if (kind == "failover") {
    std::string confirm = jsonString(*in, "confirm").value_or("");
    // A takeover doesn't wait for the old master's consent, so the caller has to repeat this
    // node's own name, not the peer's.
    if (confirm != opt_.name) {
      writeError(w, 400, "type this node's name, " + opt_.name + ", to confirm the takeover");
      co_return;
    }
  }
  if (kind == "rejoin") {
    // The fence is set by handlePeerFence when another node took over. Rejoin has no role check of
    // its own; this is what stands in for it.
    if (!switch_.fence) {
      writeError(w, 409, "this node was not replaced as master");
      co_return;
    }
    const json::value* only = switch_.fence->if_contains("only_here");
    // With only_here at 3, rejoining is refused, as those transactions would not be on the new
    // master; at 0, or with no number there, it goes on.
    if (only && only->is_number() && only->to_number<double>() > 0) {
      writeError(w, 409, "transactions exist only on this node; copy the data from " + peer + " instead");
      co_return;
    }
  }
  json::object job;
  job["kind"] = kind;
  job["phase"] = "running";
  job["peer"] = peer;
  job["log"] = json::array();
  job["started_at"] = nowText();
  // Set before the coroutine is spawned, because runRoleJob writes its log and phase into this
  // object. It replaces the previous job along with its log.
  switch_.job = std::move(job);
  // kind and peer are passed by value: the job outlives this request and must not refer to its
  // data.
  asio::co_spawn(ex_, runRoleJob(kind, peer), asio::detached);
  json::object o;
  o["ok"] = true;
  o["kind"] = kind;
  writeJson(w, 200, o);
}

// One job, step by step: each step logs a line, waits the staged pause and
// does its part; a staged failure at a step ends the job there and undoes
// what the switch had changed.
Task<void> Agent::runRoleJob(std::string kind, std::string peer) {
  // Keeps the agent alive while the job is suspended; the lambdas below hold only a plain this.
  auto self = shared_from_this();
  auto log = [this](std::string line) {
    json::array l = lines(*switch_.job);
    l.push_back(json::string(line));
    (*switch_.job)["log"] = std::move(l);
  };
  // An empty text means success: the phase becomes "done". Otherwise it becomes "failed" and the
  // text is kept as the error.
  auto finish = [this](std::string error) {
    (*switch_.job)["phase"] = error.empty() ? "done" : "failed";
    if (!error.empty()) (*switch_.job)["error"] = error;
    (*switch_.job)["finished_at"] = nowText();
  };
  // Reads stepMs at every call, so a script staged while a job runs changes the pace of its
  // remaining steps.
  auto pause = [this]() { return sleepCtx(life_, std::chrono::milliseconds(switch_.script.stepMs)); };
  // Each call gets a fresh limit of five seconds; a context shared by the whole job would run down
  // during the pauses.
  auto peerCtx = [this]() { return Context::withTimeout(life_, std::chrono::seconds(5), ex_); };
  const std::string me = opt_.name;

  if (auto warn = switch_.takeWarning(kind)) (*switch_.job)["warning"] = *warn;

  if (kind == "switchover") {
    // These two record what has really been changed, so that the undo below reverts just that
    // much.
    bool frozePeer = false, tookOver = false;
    std::string error;
    const char* steps[] = {"asking {peer} to block writes", "waiting until this node has applied everything up to {pos}",
                           "opening writes on this node", "making {peer} replicate from this node"};
    // The index picks both the log line and the action. Step 1, the wait for the position, has no
    // action: it only logs and pauses.
    for (int i = 0; i < 4 && error.empty(); ++i) {
      log(fill(steps[i], peer));
      co_await pause();
      if (life_->done()) co_return;
      // Taken before the step's action. A failure staged at step 0 therefore leaves nothing to
      // undo, at step 2 only the peer's freeze, and at step 3 the freeze and this node's new role.
      if (auto f = switch_.takeFailure(kind, i)) {
        error = *f;
        break;
      }
      if (i == 0) {
        json::object b;
        b["peer"] = me;
        b["frozen"] = true;
        auto res = co_await callPeerText(peerCtx(), peer, "POST", "/replication/peer-freeze", jsonEncode(b));
        if (!res) error = peer + " did not block its writes: " + res.error().text();
        else frozePeer = true;
      } else if (i == 2) {
        // The peer is already frozen by step 0 here, so the two nodes don't both take writes as
        // masters.
        setRole("master");
        tookOver = true;
      } else if (i == 3) {
        json::object b;
        b["peer"] = me;
        b["role"] = "replica";
        // Success also lifts the freeze, since handlePeerRole clears it; that's why no unfreeze
        // call follows a completed switchover.
        auto res = co_await callPeerText(peerCtx(), peer, "POST", "/replication/peer-role", jsonEncode(b));
        if (!res) error = peer + " did not become a replica: " + res.error().text();
      }
    }
    if (!error.empty()) {
      // Nothing half-done stays: this node is the replica again and the
      // master takes writes again.
      if (tookOver) setRole("replica");
      // Comes after this node has given the role back, so the peer isn't opened for writes while
      // this node is still master.
      if (frozePeer) {
        json::object b;
        b["peer"] = me;
        b["frozen"] = false;
        auto res = co_await callPeerText(peerCtx(), peer, "POST", "/replication/peer-freeze", jsonEncode(b));
        // A failed unfreeze is only logged. The job still ends with the error that stopped it, not
        // with this later one.
        log(res ? peer + " accepts writes again" : peer + " could not be told to accept writes again: " + res.error().text());
      }
      finish(error);
      co_return;
    }
    log("roles switched: this node is the master and " + peer + " replicates from it");
    finish("");
    co_return;
  }

  // A takeover and a rejoin are three logged steps, each of which can fail
  // on demand; what follows them differs.
  const bool takeover = kind == "failover";
  const char* const takeoverSteps[] = {"{peer} does not answer; this node takes over",
                                       "applying what already arrived from {peer}", "opening writes on this node"};
  const char* const rejoinSteps[] = {"checking that {peer} has every transaction of this node",
                                     "pointing replication to {peer}", "starting replication from {peer}"};
  const char* const* steps = takeover ? takeoverSteps : rejoinSteps;
  // Nothing is changed until all three steps are through, so a staged failure here can end the job
  // without an undo.
  for (int i = 0; i < 3; ++i) {
    log(fill(steps[i], peer));
    co_await pause();
    if (life_->done()) co_return;
    if (auto f = switch_.takeFailure(kind, i)) {
      finish(*f);
      co_return;
    }
  }

  if (takeover) {
    // The role is taken before the old master is contacted, as a takeover has to work when that
    // peer is down.
    setRole("master");
    json::object promo;
    promo["kind"] = "failover";
    promo["from"] = peer;
    promo["maybe_lost"] = switch_.script.maybeLost;
    promo["last_master_pos"] = kPosition;
    promo["at"] = nowText();
    switch_.promotion = std::move(promo);
    // The promotion record holds the count even at 0; the job mentions it only when something may
    // have been lost.
    if (switch_.script.maybeLost > 0) (*switch_.job)["maybe_lost"] = switch_.script.maybeLost;
    json::object b;
    b["by"] = me;
    auto res = co_await callPeerText(peerCtx(), peer, "POST", "/replication/peer-fence", jsonEncode(b));
    // Either outcome counts as success: an unreachable old master is the expected case in a
    // takeover.
    log(res ? peer + " answered and blocks its writes" : peer + " could not be told; it blocks its writes when it comes back");
    finish("");
    co_return;
  }

  // rejoin
  setRole("replica");
  // With the fence gone, a second rejoin is refused with 409, and so is saving the transactions
  // that existed only here.
  switch_.fence.reset();
  json::object b;
  b["peer"] = me;
  b["role"] = "master";
  // Lets the peer drop its promotion record, because the old master is back and the takeover is
  // closed. becomeReplicaOf sends the same request without this flag, so there the record stays.
  b["settled"] = true;
  auto res = co_await callPeerText(peerCtx(), peer, "POST", "/replication/peer-role", jsonEncode(b));
  // By now this node is a replica, so a peer that can't be told leaves a log line and the job
  // still ends as done.
  if (!res) log(peer + " could not be told: " + res.error().text());
  finish("");
}

// A copy of the master's data is in place: this node replicates from it,
// and the master is told its new role.
Task<void> Agent::becomeReplicaOf(std::string master) {
  // Runs outside a role job, so there is no job log to write to: a failed call goes to the agent's
  // own log, and the new role is kept.
  auto self = shared_from_this();
  setRole("replica");
  switch_.fence.reset();
  json::object b;
  b["peer"] = opt_.name;
  b["role"] = "master";
  auto ctx = Context::withTimeout(life_, std::chrono::seconds(5), ex_);
  auto res = co_await callPeerText(ctx, master, "POST", "/replication/peer-role", jsonEncode(b));
  if (!res) log_.warn("master not told", {{"peer", master}, {"err", res.error()}});
}

// Follows a seeding job: when it replicates, this node becomes the replica
// of the master it copied.
Task<void> Agent::followSeed() {
  auto self = shared_from_this();
  while (!life_->done()) {
    co_await sleepCtx(life_, std::chrono::milliseconds(250));
    // One reading of the clock serves both questions, so they judge the seeding at the same
    // moment.
    std::int64_t now = unixNowMillis();
    if (seed_.running(now)) continue;
    if (seed_.replicating(now)) co_await becomeReplicaOf(seed_.peer());
    co_return;
  }
}

Task<void> Agent::handleOnlyHereSave(ResponseWriter& w, HttpRequest&) {
  // Without a fence there is nothing to look up, so the null pointer leads to the same 409 as a
  // count of zero.
  const json::value* only = switch_.fence ? switch_.fence->if_contains("only_here") : nullptr;
  if (!only || !only->is_number() || only->to_number<double>() <= 0) {
    writeError(w, 409, "no transactions exist only on this node");
    co_return;
  }
  std::string stamp = nowText();
  // Colons and dashes are dropped to make the time fit for a file name: "07:08:09" becomes
  // "070809".
  std::erase_if(stamp, [](char c) { return c == ':' || c == '-'; });
  // The path is only reported and recorded; no file is written here.
  std::string path = "/var/lib/quorvantis/only-here/" + stamp + ".sql";
  json::object saved;
  // Copies the count now, because only points into the fence object, and adding "saved" to that
  // object below may move its members.
  saved["count"] = *only;
  saved["path"] = path;
  saved["complete"] = switch_.script.savedComplete;
  (*switch_.fence)["saved"] = std::move(saved);
  json::object o;
  o["path"] = path;
  writeJson(w, 200, o);
}

Task<void> Agent::handleHoldRelease(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonBody(r, 4096);
  // An unreadable body counts as an empty confirmation, so a node that isn't on hold answers 409
  // whatever was sent.
  std::string confirm = in ? jsonString(*in, "confirm").value_or("") : "";
  if (!switch_.hold) {
    writeError(w, 409, "writes on this node are not on hold");
    co_return;
  }
  if (confirm != opt_.name) {
    writeError(w, 400, "type this node's name, " + opt_.name + ", to confirm");
    co_return;
  }
  switch_.hold.reset();
  json::object o;
  o["ok"] = true;
  writeJson(w, 200, o);
}

// Asked by the other end of a switch: take this role towards it.
Task<void> Agent::handlePeerRole(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonBody(r, 4096);
  std::string peer = in ? jsonString(*in, "peer").value_or("") : "";
  std::string role = in ? jsonString(*in, "role").value_or("") : "";
  // This also covers an unreadable body: the role is then empty and matches neither name. Below
  // this check the body is therefore known to be present.
  if (!replicationPeer(peer) || (role != "master" && role != "replica")) {
    writeError(w, 400, "a replication peer and the role master or replica are required");
    co_return;
  }
  setRole(role);
  // Taking either role ends a freeze; it was meant to last only until the switch was settled.
  switch_.frozen.reset();
  // Only a replica sheds its fence here; becoming master leaves the record in place.
  if (role == "replica") switch_.fence.reset();
  const json::value* settled = in->if_contains("settled");
  if (settled && settled->is_bool() && settled->get_bool()) switch_.promotion.reset();
  json::object o;
  o["ok"] = true;
  o["role"] = role;
  writeJson(w, 200, o);
}

// Asked by a replica switching roles: block writes until it is done (or
// allow them again when it gave up).
Task<void> Agent::handlePeerFreeze(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonBody(r, 4096);
  std::string peer = in ? jsonString(*in, "peer").value_or("") : "";
  const json::value* on = in ? in->if_contains("frozen") : nullptr;
  // frozen must be a real boolean. A missing value is refused rather than read as false, which
  // would open the node for writes.
  if (!replicationPeer(peer) || !on || !on->is_bool()) {
    writeError(w, 400, "a replication peer and frozen true or false are required");
    co_return;
  }
  // Freezing again replaces the record, with new times and the latest peer; releasing when nothing
  // is frozen changes nothing and still answers ok.
  if (on->get_bool()) {
    json::object f;
    f["peer"] = peer;
    f["since"] = nowText();
    f["check_at"] = utcText(unixNow() + 60);
    switch_.frozen = std::move(f);
  } else {
    switch_.frozen.reset();
  }
  json::object o;
  o["ok"] = true;
  writeJson(w, 200, o);
}

// Told by a replica that took over: this node is no master any more and
// blocks its writes.
Task<void> Agent::handlePeerFence(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonBody(r, 4096);
  std::string by = in ? jsonString(*in, "by").value_or("") : "";
  if (!replicationPeer(by)) {
    writeError(w, 400, "a replication peer is required");
    co_return;
  }
  json::object f;
  f["by"] = by;
  f["promoted_at"] = nowText();
  // Comes from this node's own script, not from the caller. A value above 0 blocks the rejoin and
  // is what only-here/save offers to save.
  f["only_here"] = switch_.script.onlyHere;
  switch_.fence = std::move(f);
  switch_.frozen.reset();
  // Neither master nor replica: switchover and failover are refused in this role, while rejoin,
  // which looks at the fence instead, is the way back.
  setRole("standalone");
  json::object o;
  o["ok"] = true;
  writeJson(w, 200, o);
}

// Every accepted method answers with the state, script and role as they stand afterwards, so a
// caller sees the effect of its change without a second request.
Task<void> Agent::adminSwitch(ResponseWriter& w, HttpRequest& r) {
  if (r.method == "PUT" || r.method == "POST") {
    auto in = co_await readJsonBody(r, 65536);
    if (!in) {
      writeError(w, 400, "bad request: the body must be a JSON object");
      co_return;
    }
    // Staging comes before the role: if the body is refused here, the role stays as it was.
    if (auto s = switch_.stage(*in); !s) {
      writeError(w, 400, "bad request: " + s.error().text());
      co_return;
    }
    // A staged role stands for what the agents would have settled on.
    if (auto role = jsonString(*in, "role")) setRole(*role);
  } else if (r.method == "DELETE") {
    // Resets the switch state and its script together, but not the role, which lives in opt_ and
    // view_; to change that, stage a "role".
    switch_ = SwitchState();
  } else if (r.method != "GET") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  json::object o;
  o["state"] = switch_.toJson();
  o["script"] = switch_.scriptJson();
  o["role"] = opt_.role;
  writeJson(w, 200, o);
}

}  // namespace qv::sim

// The admin endpoint: plain HTTP on the agent's loopback address, for tests
// and demos only. It hands out codes, performs the bridge, injects faults
// and reports counters.
#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"
#include "transport/advert_json.h"

namespace qv::sim {

namespace {

constexpr std::int64_t kCodeTTL = 600;

// "ttl_s" of a request, or the default ten minutes (negative: already expired).
std::int64_t ttlOf(const json::object& in) {
  // A missing "ttl_s" and one that is no integer, such as "60" in quotes, both fall back to the
  // default without an error. An integer is returned as it is, with no limits applied.
  auto it = in.find("ttl_s");
  if (it != in.end() && it->value().is_int64()) return it->value().get_int64();
  return kCodeTTL;
}

}  // namespace

// Patterns that name a method reach their handler for that method only. The ones without a method
// take them all, so those handlers branch on r.method themselves and must answer 405 for what they
// do not support.
void Agent::buildAdminRoutes() {
  auto route = [this](std::string_view pattern, Task<void> (Agent::*fn)(ResponseWriter&, HttpRequest&)) {
    // The lambda is not a coroutine; it returns the member function's task, whose frame refers to
    // the agent, w and r and not to the lambda's captures.
    adminRoutes_.handle(pattern, [this, fn](ResponseWriter& w, HttpRequest& r) { return (this->*fn)(w, r); });
  };
  route("GET /admin/info", &Agent::adminInfo);
  route("POST /admin/console-code", &Agent::adminConsoleCode);
  route("POST /admin/token", &Agent::adminToken);
  route("POST /admin/pair", &Agent::adminPair);
  route("GET /admin/counters", &Agent::adminCounters);
  route("/admin/faults", &Agent::adminFaults);
  route("/admin/replication", &Agent::adminReplication);
  route("/admin/view", &Agent::adminView);
  route("/admin/files", &Agent::adminFiles);
  route("/admin/model", &Agent::adminModel);
  route("POST /admin/tunnel-down", &Agent::adminTunnelDown);
  route("/admin/dashboard", &Agent::adminDashboard);
  route("/admin/seed", &Agent::adminSeed);
  route("/admin/update", &Agent::adminUpdate);
}

Task<void> Agent::adminInfo(ResponseWriter& w, HttpRequest&) {
  json::object o;
  o["name"] = opt_.name;
  o["pairing_addr"] = pairingAddr();
  o["control_fp"] = id_.controlFingerprint;
  o["tunnel_ip"] = id_.tunnelIP;
  o["advert"] = transport::advertToJson(advert());
  o["role"] = opt_.role;
  o["version"] = opt_.version;
  o["mariadb"] = opt_.mariadb;
  o["ca_pem"] = id_.caPem;
  json::array peers;
  for (const auto& p : peers_->list()) {
    json::object po;
    po["name"] = p.name;
    po["role"] = p.role;
    po["addr"] = p.addr;
    // A peer without an advert has no "tunnel" member at all, rather than a null one.
    if (p.tunnel) po["tunnel"] = transport::advertToJson(*p.tunnel);
    peers.push_back(std::move(po));
  }
  o["peers"] = std::move(peers);
  writeJson(w, 200, o);
  // Nothing is awaited in this handler, so this statement is what makes it a coroutine.
  co_return;
}

Task<void> Agent::adminConsoleCode(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonBody(r, 4096);
  if (!in) {
    writeError(w, 400, "bad request");
    co_return;
  }
  // The same value goes into the code and into "expires_in", so the reply matches what was issued.
  std::int64_t ttl = ttlOf(*in);
  auto code = issueCode("console", ttl);
  json::object o;
  o["code"] = encodeCode(code);
  o["expires_in"] = durationText(ttl);
  o["addr"] = code.Addr;
  o["leaf_fp"] = code.LeafFP;
  o["name"] = code.Name;
  writeJson(w, 200, o);
}

Task<void> Agent::adminToken(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonBody(r, 4096);
  if (!in) {
    writeError(w, 400, "bad request");
    co_return;
  }
  std::string role = jsonString(*in, "role").value_or("");
  // Replication codes carry an empty role, so "replication" and a missing role mean the same from
  // here on. peerRoleFor turns the empty role back into "replication".
  if (role == "replication") role.clear();
  if (role != "" && role != "observe" && role != "console") {
    writeError(w, 400, "unknown role \"" + role + "\"");
    co_return;
  }
  std::int64_t ttl = ttlOf(*in);
  writeTokenReply(w, role, ttl);
}

Task<void> Agent::adminPair(ResponseWriter& w, HttpRequest& r) {
  auto in = co_await readJsonBody(r, 16384);
  // An unreadable body or a missing token becomes an empty token instead of a 400 here; dealing
  // with it is left to writePairReply.
  std::string token = in ? jsonString(*in, "token").value_or("") : "";
  json::object reply;
  co_await writePairReply(w, r, token, reply);
}

Task<void> Agent::adminCounters(ResponseWriter& w, HttpRequest&) {
  writeJson(w, 200, counters_.toJson());
  co_return;
}

Task<void> Agent::adminFaults(ResponseWriter& w, HttpRequest& r) {
  if (r.method == "DELETE") {
    faults_.clear();
  } else if (r.method == "POST") {
    auto body = co_await r.readBody(16384);
    // jsonParse accepts any JSON value, so it is faultFromJson that judges the shape of the fault.
    // The failure is wrapped in a Result because both arms of the conditional need one type.
    auto v = body ? jsonParse(*body) : Result<json::value>(fail("bad request"));
    if (!v) {
      writeError(w, 400, "bad request");
      co_return;
    }
    auto f = faultFromJson(*v);
    if (!f) {
      writeError(w, 400, f.error().text());
      co_return;
    }
    // A POST adds to the faults already set; DELETE is the way to start afresh.
    faults_.add(std::move(*f));
  } else if (r.method != "GET") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  // All accepted methods end here, so the reply to a change shows the list as it now stands.
  json::array arr;
  for (const auto& f : faults_.list()) arr.push_back(faultToJson(f));
  json::object o;
  o["faults"] = std::move(arr);
  writeJson(w, 200, o);
}

Task<void> Agent::adminReplication(ResponseWriter& w, HttpRequest& r) {
  if (r.method == "PUT" || r.method == "POST") {
    auto in = co_await readJsonBody(r, 65536);
    if (!in) {
      writeError(w, 400, "bad request");
      co_return;
    }
    // The new object replaces the old one and is not merged: after {"lag_s": 5}, sending {"state":
    // "x"} puts the lag back to its default.
    view_.setPairOverrides(std::move(*in));
  } else if (r.method == "DELETE") {
    view_.setPairOverrides({});
  } else if (r.method != "GET") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  json::object o;
  o["pair_overrides"] = view_.pairOverrides();
  // The view is built after the change, so a test can see the effect of its overrides in the same
  // reply.
  o["view"] = view_.build(peers_->list(), unixNowMillis());
  writeJson(w, 200, o);
}

Task<void> Agent::adminView(ResponseWriter& w, HttpRequest& r) {
  if (r.method == "PUT" || r.method == "POST") {
    auto in = co_await readJsonBody(r, 1 << 20);
    if (!in) {
      writeError(w, 400, "bad request: the body must be a JSON object");
      co_return;
    }
    // The body is parsed in full before anything is stored, so a refused request leaves the
    // earlier staging in place.
    auto staged = viewStagingFromJson(*in);
    if (!staged) {
      writeError(w, 400, "bad request: " + staged.error().text());
      co_return;
    }
    view_.setStaging(std::move(*staged));
  } else if (r.method == "DELETE") {
    view_.setStaging({});
  } else if (r.method != "GET") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  writeJson(w, 200, viewStagingToJson(view_.staging()));
}

// The whole "/files" answer: staged by a test, or the default report.
Task<void> Agent::adminFiles(ResponseWriter& w, HttpRequest& r) {
  if (r.method == "PUT" || r.method == "POST") {
    // Allows 1 MiB (1 << 20 is 1048576 bytes), since the body is a whole report and not a few
    // settings.
    auto in = co_await readJsonBody(r, 1 << 20);
    if (!in) {
      writeError(w, 400, "bad request: the body must be a JSON object");
      co_return;
    }
    stagedFiles_ = std::move(*in);
  } else if (r.method == "DELETE") {
    // Unsets the staged answer; this differs from a PUT of {}, which stages an empty object.
    stagedFiles_.reset();
  } else if (r.method != "GET") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  writeJson(w, 200, filesReport());
}

// How the pairs move and when the agent stops answering; DELETE goes back
// to steady pairs that always answer.
Task<void> Agent::adminModel(ResponseWriter& w, HttpRequest& r) {
  if (r.method == "PUT" || r.method == "POST") {
    auto in = co_await readJsonBody(r, 4096);
    if (!in) {
      writeError(w, 400, "bad request: the body must be a JSON object");
      co_return;
    }
    // The current time goes in with the settings, and DELETE likewise stamps the steady model with
    // the time of the reset.
    auto m = modelFromJson(*in, unixNowMillis());
    if (!m) {
      writeError(w, 400, "bad request: " + m.error().text());
      co_return;
    }
    view_.model().set(std::move(*m));
  } else if (r.method == "DELETE") {
    ModelSettings steady;
    steady.sinceMs = unixNowMillis();
    view_.model().set(steady);
  } else if (r.method != "GET") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  // Reads the settings back from the model, so the reply shows what is in force.
  writeJson(w, 200, modelToJson(view_.model().get()));
}

// Takes this agent's WireGuard device down for good, as a host whose UDP
// port stopped answering; its TCP port on loopback keeps serving relays.
Task<void> Agent::adminTunnelDown(ResponseWriter& w, HttpRequest&) {
  // The tunnel object is closed but kept, so tunnel_ stays set afterwards. An agent without a
  // tunnel gets the same "ok" reply.
  if (tunnel_) tunnel_->close();
  json::object o;
  o["ok"] = true;
  writeJson(w, 200, o);
  co_return;
}

}  // namespace qv::sim

// Pairing two servers for replication, and bridge codes.
#include "console/pair_servers.h"

#include <cctype>

#include "base/percent.h"
#include "console/console.h"
#include "console/replies.h"

namespace qv::console {

namespace {

constexpr std::size_t kBodyLimit = 4096;
constexpr auto kBridgeLimit = std::chrono::seconds(15);
constexpr auto kPairLimit = std::chrono::seconds(90);

// A server name as one path segment: anything beyond the unreserved
// characters is percent-escaped, so a name cannot reach another endpoint.
std::string pathSegment(std::string_view s) { return percentEscape(s, isUnreserved); }

// Whether target's peer list holds source as a replication peer.
Result<bool> listsReplicationPeer(const json::value& peers, const std::string& source, const std::string& target) {
  const json::array* rows = peers.if_array();
  if (!rows) return fail(target + ": the peer list is not a list");
  for (const auto& row : *rows) {
    const json::object* o = row.if_object();
    if (!o) continue;
    // A missing field reads as "", so a row without a role does not match, and source listed in
    // another role does not count as paired.
    if (jsonString(*o, "name").value_or("") == source && jsonString(*o, "role").value_or("") == "replication")
      return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// A pairing code from an agent's answer; empty when it holds none.
std::string tokenOf(const json::value& answer) {
  const json::object* o = answer.if_object();
  return o ? jsonString(*o, "token").value_or("") : std::string();
}

// One attempt: issuer makes a code, connector redeems it. Adds the step and
// the failure as the attempt goes; true when the two exchanged keys.
Task<bool> attempt(Ctx ctx, AgentCall call, std::string issuer, std::string connector, std::vector<msg::M>* steps,
                   std::vector<std::string>* failures) {
  json::object role;
  role["role"] = "";
  std::optional<json::value> askToken = json::value(std::move(role));
  json::value answer;
  // When the issuer gives no code, nothing is known about the way between the two servers, so only
  // the failure is kept and no step is added.
  if (Error e = co_await call(ctx, issuer, "POST", "/pairing/token", askToken, &answer)) {
    failures->push_back(e.text());
    co_return false;
  }
  std::string token = tokenOf(answer);
  if (token.empty()) {
    failures->push_back(issuer + ": the answer holds no pairing code");
    co_return false;
  }
  json::object redeem;
  redeem["token"] = token;
  std::optional<json::value> redeemBody = json::value(std::move(redeem));
  json::value joinedAnswer;  // "peer_name": not needed here
  if (Error e = co_await call(ctx, connector, "POST", "/pairing/initiate", redeemBody, &joinedAnswer)) {
    steps->push_back(msg::make(kStepCannotReach, "a", connector, "b", issuer));
    failures->push_back(e.text());
    co_return false;
  }
  steps->push_back(msg::make(kStepConnected, "a", connector, "b", issuer));
  co_return true;
}

}  // namespace

std::string pairNextPage(const std::string& source, const std::string& target) {
  return "/s/" + target + "/#/setup/" + source + "/3";
}

// The loop takes unsigned char because std::isalnum is undefined for most negative values, which a
// byte above 127 can be as a plain char. "Ab-1=" passes, "a b" fails at the space, and an empty
// code fails before the loop.
bool isPlainToken(std::string_view token) {
  if (token.empty()) return false;
  for (unsigned char c : token) {
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '=') return false;
  }
  return true;
}

// Polls with a limit per check, so one hanging call does not use up the whole wait. With the
// defaults the longest run is about 30 checks of 4 s and 29 pauses of 1 s, 149 s in all; under
// hPair the limit of 90 s ends the wait earlier.
Task<Error> waitTunnel(Ctx ctx, AgentCall call, std::string source, std::string target, std::vector<msg::M>* steps,
                       TunnelWait wait) {
  auto ex = co_await asio::this_coro::executor;
  const std::string path = "/peers/" + pathSegment(source) + "/preflight";
  Error last;
  for (int i = 0; i < wait.attempts; ++i) {
    if (i > 0) {
      // Pauses lie only between checks: the first check runs at once, and a pause that fails ends
      // the wait with its error.
      if (Error e = co_await sleepCtx(ctx, wait.pause)) co_return e;
    }
    auto limited = Context::withTimeout(ctx, wait.attemptLimit, ex);
    last = co_await call(limited, target, "GET", path, std::nullopt, nullptr);
    limited->cancel();  // stops its timer at once
    if (!last) {
      steps->push_back(msg::make(kStepTunnelUp));
      co_return Error();
    }
  }
  // An ended ctx can be the reason the last check failed; its own error is returned then, so the
  // tunnel is not blamed for a timeout or a cancel.
  if (ctx->done()) co_return ctx->err();
  co_return Error::withCause("paired, but " + target + " cannot reach " + source + " through the tunnel yet: " +
                                 last.text(),
                             last);
}

// Asks only target whether the pair exists, and a failed peer list stops the pairing before any
// code is made. An existing pair skips the key exchange but still goes through waitTunnel, so
// success means in both cases that target's preflight check passed.
Task<PairOutcome> pairServers(Ctx ctx, AgentCall call, std::string source, std::string target, TunnelWait wait) {
  PairOutcome out;
  json::value peers;
  if (Error e = co_await call(ctx, target, "GET", "/peers", std::nullopt, &peers)) {
    out.err = e;
    co_return out;
  }
  // Two answers in one value: paired itself tests false when the list was unusable, while *paired
  // tells whether source was in it.
  auto paired = listsReplicationPeer(peers, source, target);
  if (!paired) {
    out.err = paired.error();
    co_return out;
  }
  if (*paired) {
    out.steps.push_back(msg::make(kStepAlreadyPaired, "a", source, "b", target));
  } else {
    std::vector<std::string> failures;
    bool joinedUp = co_await attempt(ctx, call, source, target, &out.steps, &failures);
    // The roles swap: target now issues the code and source redeems it, which helps when only
    // source can open a connection to the other.
    if (!joinedUp) joinedUp = co_await attempt(ctx, call, target, source, &out.steps, &failures);
    if (!joinedUp) {
      // Each failed attempt added exactly one text to failures, so the message names the reason
      // for both directions.
      out.err = Error::make(
          "the servers could not connect to each other in either direction. At least one of them needs a public "
          "address with UDP 51820 and TCP 9443 open (" +
          joined(failures, "; ") + ")");
      co_return out;
    }
  }
  out.err = co_await waitTunnel(ctx, call, source, target, &out.steps, wait);
  co_return out;
}

// ---- The console's routes ----

Task<PairOutcome> Console::PairServers(Ctx ctx, std::string source, std::string target) {
  // The lambda holds its own shared pointer, so the Reach object stays alive while the pairing is
  // suspended, whatever happens to reach_ meanwhile.
  std::shared_ptr<Reach> reach = reach_;
  AgentCall call = [reach](Ctx c, std::string name, std::string method, std::string path,
                           std::optional<json::value> in, json::value* out) {
    return reach->call(std::move(c), std::move(name), std::move(method), std::move(path), std::move(in), out);
  };
  TunnelWait wait;
  co_return co_await pairServers(std::move(ctx), call, std::move(source), std::move(target), wait);
}

// Input is checked before any server is asked: 400 for a bad body or equal names, 404 for an
// unknown name. After that the answer is 200 or 502, and both carry the steps, so a failed pairing
// still shows how far it came; only success carries "next".
Task<void> Console::hPair(ResponseWriter& w, HttpRequest& r) {
  auto body = co_await readJSONObject(r, kBodyLimit);
  std::string source, target;
  if (!body || !textMember(*body, "source", source) || !textMember(*body, "target", target) || source.empty() ||
      target.empty() || source == target) {
    writeErr(w, 400, "choose two different servers");
    co_return;
  }
  for (const std::string* name : {&source, &target}) {
    if (!servers_->get(*name)) {
      writeErr(w, 404, *name + " is not in this console");
      co_return;
    }
  }
  auto ex = co_await asio::this_coro::executor;
  auto ctx = Context::withTimeout(r.ctx, kPairLimit, ex);
  PairOutcome res = co_await PairServers(ctx, source, target);
  ctx->cancel();

  json::object o;
  if (res.err) o["error"] = res.err.text();
  json::array texts, records;
  for (const auto& m : res.steps) {
    texts.push_back(json::value(m.String()));
    records.push_back(msg::toJson(m));
  }
  o["steps"] = std::move(texts);
  // Without steps, for example when the peer list could not be fetched, "steps" is an empty array
  // but "steps_msg" is null.
  if (records.empty()) {
    o["steps_msg"] = nullptr;
  } else {
    o["steps_msg"] = std::move(records);
  }
  if (res.err) {
    writeJSON(w, 502, o);
    co_return;
  }
  o["next"] = pairNextPage(source, target);
  writeJSON(w, 200, o);
}

// Makes one request for a code in the role "observe" to the server named by via, limited to 15 s,
// and builds the command line from the answer.
Task<void> Console::hBridge(ResponseWriter& w, HttpRequest& r) {
  auto body = co_await readJSONObject(r, kBodyLimit);
  std::string via;
  if (!body || !textMember(*body, "via", via) || via.empty()) {
    writeErr(w, 400, "choose a server");
    co_return;
  }
  auto ex = co_await asio::this_coro::executor;
  auto ctx = Context::withTimeout(r.ctx, kBridgeLimit, ex);
  json::object role;
  role["role"] = "observe";
  std::optional<json::value> in = json::value(std::move(role));
  json::value answer;
  Error e = co_await reach_->call(ctx, via, "POST", "/pairing/token", in, &answer);
  ctx->cancel();
  if (e) {
    writeErr(w, 502, e.text());
    co_return;
  }
  // The code goes into a command the user runs as root: only a plain code may.
  std::string token = tokenOf(answer);
  if (!isPlainToken(token)) {
    writeErr(w, 502, via + ": the answer holds no usable pairing code");
    co_return;
  }
  json::object o;
  o["command"] = "sudo quorvantis pair " + token;
  // get_object cannot throw here: tokenOf gives "" for an answer that is no object, and
  // isPlainToken has refused that above.
  const json::object& a = answer.get_object();
  auto expires = a.find("expires_in");
  // The agent's value goes on in whatever JSON type it has; "" stands for a missing one.
  o["expires_in"] = expires == a.end() ? json::value("") : expires->value();
  o["via"] = via;
  writeJSON(w, 200, o);
}

}  // namespace qv::console

// Agent-to-agent calls: this agent asks a paired agent's control API
// through the tunnel, with mutual TLS (its control certificate, the peer's
// CA from the trust store), as a real agent reaches the other end of a pair.
#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"
#include "protocol/http_conn.h"
#include "protocol/sim_tls.h"

namespace qv::sim {

// Not a coroutine itself: the body is encoded before the call, so the
// coroutine frame only holds strings.
Task<Result<json::value>> Agent::callPeer(Ctx ctx, std::string name, std::string method, std::string path,
                                          std::optional<json::object> body) {
  return callPeerText(std::move(ctx), std::move(name), std::move(method), std::move(path),
                      body ? jsonEncode(*body) : std::string());
}

Task<Result<json::value>> Agent::callPeerText(Ctx ctx, std::string name, std::string method, std::string path,
                                              std::string body) {
  auto peer = peers_->get(name);
  if (!peer || peer->role == "console") co_return fail("unknown peer \"" + name + "\"");
  auto stream = co_await dialPeerControl(ctx, *peer, true);
  if (!stream) co_return fail("tunnel to " + name + ": " + stream.error().text());
  auto settings = id_.trust->ClientTLSConfig(id_.leaf.ControlCert, id_.leaf.ControlKey, name);
  if (!settings) {
    stream->close();
    co_return fail(settings.error());
  }
  auto tls = co_await tlsMutual(ctx, std::move(*stream), std::move(*settings));
  if (!tls) co_return fail("tls with " + name + ": " + tls.error().text());
  HttpConn conn(std::move(*tls));
  auto reply = co_await conn.request(ctx, method, "/control/v1/api/v1" + path, std::move(body));
  conn.close();
  if (!reply) co_return fail("tunnel to " + name + ": " + reply.error().text());
  auto v = jsonParse(reply->body);
  if (reply->status < 200 || reply->status > 299) {
    std::string why = "status " + std::to_string(reply->status);
    if (v && v->is_object())
      if (auto e = jsonString(v->get_object(), "error")) why = *e;
    co_return fail(name + ": " + why);
  }
  if (!v) co_return fail(name + " answered something that is not JSON");
  co_return std::move(*v);
}

}  // namespace qv::sim

/*
 * Plays the initiator's part of pairing in one exchange: pinned TLS, one POST, then checks on the
 * answer from the outside in, from HTTP status to JSON to required members. Nothing is stored
 * here; the caller gets the checked response or an error.
 */
#include "protocol/pair_exchange.h"

#include "base/json.h"
#include "protocol/http_conn.h"
#include "protocol/sim_tls.h"

namespace qv::sim {

Task<Result<PairResponse>> runPairExchange(Ctx ctx, Stream stream, PairingCode code, PairRequest req,
                                           bool wantTransport) {
  // The handshake comes first, so the one-time secret is not sent if it fails.
  auto tls = co_await tlsPinned(ctx, std::move(stream), code.LeafFP);
  if (!tls) co_return fail(Error::wrap("pairing request failed", tls.error()));
  HttpConn conn(std::move(*tls));
  req.secret = code.Secret;
  auto reply = co_await conn.request(ctx, "POST", "/pair/initiate", jsonEncode(toJson(req)));
  // Closed before the reply is judged, so each return below leaves no open connection.
  conn.close();
  if (!reply) co_return fail(Error::wrap("pairing request failed", reply.error()));
  if (reply->status != 200) {
    std::string body = reply->body.substr(0, 4096);
    co_return fail("pairing rejected (HTTP " + std::to_string(reply->status) + "): " + body);
  }
  auto res = parsePairResponse(reply->body);
  if (!res) co_return fail(Error::wrap("invalid responder response", res.error()));
  // The parser reads absent members as empty text, so this is where they are caught.
  if (res->responderName.empty() || res->responderCaPem.empty()) co_return fail("responder returned incomplete data");
  if (wantTransport) {
    if (!res->responderTransport) co_return fail("responder did not send transport details (older agent?)");
    if (auto v = res->responderTransport->Validate(); !v) co_return fail(Error::wrap("responder transport", v.error()));
  }
  co_return std::move(*res);
}

}  // namespace qv::sim

// The responding side of the pairing exchange, POST "/pair/initiate".
#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"
#include "protocol/pair_wire.h"
#include "tlsutil/pem.h"

namespace qv::sim {

// Lets another agent pair with this one by means of a code issued here. The request is parsed and
// checked, the secret is redeemed, the initiator is recorded as a peer, and only then does the
// answer give this agent's name, CA and transport advert. The order matters because redeeming uses
// up the code.
Task<void> Agent::handlePairInitiate(ResponseWriter& w, HttpRequest& r) {
  auto body = co_await r.readBody(1 << 20);
  if (!body) {
    writeError(w, 400, "bad request");
    co_return;
  }
  auto req = parsePairRequest(*body);
  if (!req) {
    writeError(w, 400, "bad request: " + req.error().text());
    co_return;
  }
  if (req->secret.empty() || req->initiatorName.empty() || req->initiatorCaPem.empty()) {
    writeError(w, 400, "secret, initiator_name and initiator_ca_pem are required");
    co_return;
  }
  // Everything that can be checked without the secret is checked first, so
  // that a malformed request does not use up a code.
  if (!validPeerName(req->initiatorName)) {
    writeError(w, 400, "initiator_name is not usable as a name");
    co_return;
  }
  // Peers are looked up by name, so one with this agent's own name could not be told apart from
  // it.
  if (req->initiatorName == opt_.name) {
    writeError(w, 409, "initiator has this agent's own name");
    co_return;
  }
  // Parsed only to see that it is a certificate; recordPeer gets the PEM text as it was sent.
  if (auto ca = tlsutil::parseCertBytes(req->initiatorCaPem); !ca) {
    writeError(w, 400, "initiator_ca_pem: " + ca.error().text());
    co_return;
  }
  // The transport is optional, and is checked only when present.
  if (req->initiatorTransport)
    if (auto c = checkPeerAdvert(*req->initiatorTransport); !c) {
      writeError(w, 400, "initiator_transport: " + c.error().text());
      co_return;
    }

  // From here on the code is spent, even if recording the peer fails below.
  auto red = secrets_.redeem(req->secret);
  if (red.outcome != SecretBook::Outcome::Redeemed) {
    counters_.pairingsRefused++;
    // Outcomes other than expired and used share the general text. The same reason goes to the log
    // and to the initiator, without the secret.
    const char* why = red.outcome == SecretBook::Outcome::Expired ? "pairing code expired"
                      : red.outcome == SecretBook::Outcome::Used  ? "pairing code already used"
                                                                  : "invalid pairing secret";
    log_.warn("pairing refused", {{"initiator", req->initiatorName}, {"reason", why}});
    writeError(w, 403, why);
    co_return;
  }

  // The role comes from the redeemed code, not from the request. The peer record gets the mapped
  // form, while the response returns the code's role as it is.
  std::string role = peerRoleFor(red.role);
  if (auto rec = recordPeer(req->initiatorName, role, req->initiatorAddr, req->initiatorCaPem,
                            req->initiatorTransport);
      !rec) {
    writeError(w, 500, rec.error().text());
    co_return;
  }
  counters_.pairings++;
  log_.info("paired", {{"peer", req->initiatorName}, {"role", role}, {"as", "responder"}});
  PairResponse res;
  res.responderName = opt_.name;
  res.responderCaPem = id_.caPem;
  res.responderTransport = advert();
  res.role = red.role;
  writeJson(w, 200, toJson(res));
}

}  // namespace qv::sim

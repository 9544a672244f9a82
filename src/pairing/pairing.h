// Redeeming a pairing code: TLS pinned to the code's fingerprint, exchange of
// names, authorities and tunnel advertisements, then the agent is trusted and
// installed as a tunnel peer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/await.h"
#include "net/stream.h"
#include "tlsutil/ca.h"
#include "tlsutil/trust.h"
#include "transport/transport.h"

namespace qv::pairing {

// Opens the byte stream for one connection of the exchange (the address it
// was asked for is given); used to force an address or hand over a relayed stream.
using ConnOpener = std::function<Task<Result<Stream>>(Ctx, std::string addr)>;

// What an exchange learned of the agent, before anything is stored.
struct PeerFacts {
  std::string peerName;                       // the name the agent answered with (valid, and the code's when it has one)
  std::string codeName;                       // the name in the code; empty when the code names none
  const transport::Advert* advert = nullptr;  // the checked advertisement, in an exchange with the tunnel
};

// Asked about every exchange's agent before anything is stored or
// installed; an error ends the exchange with that error unchanged.
using PeerCheck = std::function<Error(const PeerFacts&)>;

struct PairResult {
  std::string PeerName;
  std::string PeerAddr;
  std::string PeerCAFingerprint;
  std::optional<transport::Advert> PeerTransport;
  std::string Role;
};

class Manager {
 public:
  // transport may be null (no tunnel).
  Manager(std::string selfName, std::string controlAddr, const tlsutil::CA& ca,
          std::shared_ptr<tlsutil::TrustStore> trust, tlsutil::LeafPaths leaf, transport::Transport* transport);

  Task<Result<PairResult>> InitiateWith(Ctx ctx, std::string code, ConnOpener opener, bool withTransport,
                                        std::string addressOverride);

  // Set once, before the first exchange.
  void setPeerCheck(PeerCheck check) { peerCheck_ = std::move(check); }

 private:
  std::string selfName_;
  std::string controlAddr_;
  const tlsutil::CA& ca_;
  std::shared_ptr<tlsutil::TrustStore> trust_;
  tlsutil::LeafPaths leaf_;
  transport::Transport* transport_;
  PeerCheck peerCheck_;
};

// The exchange's pinned TLS check: the first presented certificate's SHA-256
// in colon form must equal want, compared without regard to case.
Error checkPin(const std::string& want, const std::vector<unsigned char>& presentedDER, bool presented);

// An override without a port gets 9443 (IPv6 text in brackets first).
std::string withDefaultPort(const std::string& addr);

}  // namespace qv::pairing

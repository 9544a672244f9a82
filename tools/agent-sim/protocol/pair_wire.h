// The JSON bodies of the pairing exchange POST "/pair/initiate".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "base/error.h"
#include "transport/transport.h"

namespace qv::sim {

struct PairRequest {
  std::string secret;
  std::string initiatorName;
  std::string initiatorAddr;  // the initiator's control address, "" for a console
  std::string initiatorCaPem;
  std::optional<transport::Advert> initiatorTransport;
};

struct PairResponse {
  std::string responderName;
  std::string responderCaPem;
  std::optional<transport::Advert> responderTransport;
  std::string role;
};

boost::json::object toJson(const PairRequest& r);
boost::json::object toJson(const PairResponse& r);

// Reads the members that are there; members of the wrong type are errors.
// Completeness is the caller's business.
Result<PairRequest> parsePairRequest(std::string_view body);
Result<PairResponse> parsePairResponse(std::string_view body);

// Whether a peer name can name files and routes: 1 to 64 bytes, no path
// separators, no control characters.
bool validPeerName(std::string_view name);

}  // namespace qv::sim

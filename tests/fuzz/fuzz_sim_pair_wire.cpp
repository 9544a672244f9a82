// The bodies of the pairing exchange as the stand-in agent reads them: the
// request from an initiator, the response from a responder, and the names
// it takes from them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/pair_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  if (auto req = qv::sim::parsePairRequest(body)) {
    (void)qv::sim::validPeerName(req->initiatorName);
    if (req->initiatorTransport) (void)req->initiatorTransport->Validate();
  }
  if (auto res = qv::sim::parsePairResponse(body)) {
    (void)qv::sim::validPeerName(res->responderName);
    if (res->responderTransport) (void)res->responderTransport->Validate();
  }
  return 0;
}

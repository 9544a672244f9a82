// The initiating side of the pairing exchange: TLS pinned to the code's
// fingerprint over a stream already open to the code's address (directly or
// through a relay), POST "/pair/initiate", and the checked answer.
#pragma once

#include "net/await.h"
#include "net/stream.h"
#include "protocol/code_token.h"
#include "protocol/pair_wire.h"

namespace qv::sim {

// The request's secret is taken from the code. Errors:
// "pairing request failed: %w", "pairing rejected (HTTP %d): %s",
// "invalid responder response: %w", "responder returned incomplete data",
// and, when wantTransport, "responder did not send transport details
// (older agent?)" and "responder transport: %w".
Task<Result<PairResponse>> runPairExchange(Ctx ctx, Stream stream, PairingCode code, PairRequest req,
                                           bool wantTransport);

}  // namespace qv::sim

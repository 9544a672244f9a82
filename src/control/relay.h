// The relay client: asks an agent, over a stream to its control port, to join
// that stream to another server, so that the console can run its own TLS
// with that server through the agent (which then sees only ciphertext).
// Relays chain: the stream given may itself come from an earlier DialRelay.
#pragma once

#include <chrono>
#include <string>

#include "net/await.h"
#include "net/stream.h"
#include "tlsutil/tls_config.h"

namespace qv::control {

// How long the relay handshake may take when the caller's context has no deadline.
inline constexpr std::chrono::seconds kRelayDefaultTimeout{15};

// Runs TLS with the relay (its settings copied, offering only ALPN
// "http/1.1"), sends the upgrade request for target in one write and reads
// the answer, all before the context's deadline or, without one, within
// kRelayDefaultTimeout. On 101 returns a stream to the target that owns
// `stream` and has no deadline; its reads first yield whatever arrived with
// the answer. On every failure `stream` is closed. Errors: "relay tls: %w",
// the write error, "relay: %w", "relay refused (HTTP %d): %s".
Task<Result<Stream>> DialRelay(Ctx ctx, Stream stream, tlsutil::ClientTLS settings, std::string target);

}  // namespace qv::control

// Both ends of a bulk transfer (bulk_request.h) over a Stream, i.e. TCP on
// our userspace stack through the tunnel.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "bulk_request.h"
#include "net/await.h"
#include "net/stream.h"
#include "tunnel/wireguard_transport.h"

namespace qvbench {

// Dials address through the transport, waits for the greeting and makes one
// transfer: seconds from the request to the last byte (download) or to the
// server's receipt (upload).
qv::Task<qv::Result<double>> dialTransfer(qv::tunnel::WireGuardTransport* t, std::string address, BulkOp op,
                                          std::uint64_t bytes);

// Serves one accepted connection to its end; errors are the client's business.
qv::Task<void> serveBulk(qv::Stream s);

}  // namespace qvbench

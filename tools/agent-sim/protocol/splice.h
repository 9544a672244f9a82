// Joins two streams: bytes pass unchanged both ways until either side
// closes or fails; then both are closed.
#pragma once

#include "net/stream.h"

namespace qv::sim {

void splice(asio::any_io_executor ex, Stream a, Stream b);

}  // namespace qv::sim

// qv::Stream over a connection of the userspace stack.
#pragma once

#include <memory>

#include "net/stream.h"

namespace qv::netstack {

class TcpConn;

// The stream's executor is the connection's (set before this is called).
// Dropping the last copy of the stream closes the connection gracefully.
Stream makeLwipStream(std::shared_ptr<TcpConn> conn);

}  // namespace qv::netstack

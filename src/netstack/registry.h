// What one running stack owns, so that shutting it down can end every
// connection and listener it made. Guarded by lwIP's core lock.
#pragma once

#include <unordered_set>

namespace qv::netstack {

class TcpConn;
class ListenState;

struct Registry {
  bool closed = false;  // the stack was shut down: no new connections
  std::unordered_set<TcpConn*> conns;
  std::unordered_set<ListenState*> listeners;
};

}  // namespace qv::netstack

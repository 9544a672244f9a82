// One round of asking every stored server: each server's answer and the
// merged fleet view. Built by the overview route and by the fleet watcher.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet.h"

namespace qv::console {

struct ServerStatus {
  std::string name, route, via, addr, error, version;
  bool reachable = false;
  std::int64_t rttMs = 0;
  std::optional<fleet::View> view;  // the server's own view, before merging
};

struct Overview {
  std::vector<ServerStatus> servers;  // in the registry's order
  fleet::View fleet;                  // merged and sorted
};

}  // namespace qv::console

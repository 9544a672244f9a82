#pragma once

#include <string>
#include <vector>

namespace qv::console {

// The addresses of this machine's interfaces in the order the system lists
// them, without loopback and link-local addresses; empty when they cannot be listed.
std::vector<std::string> ownAddrs();

}  // namespace qv::console

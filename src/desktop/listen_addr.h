// The address the console listens on.
#pragma once

#include <string>

namespace qv::desktop {

// preferred ("127.0.0.1:8480") when a TCP listener can be opened there right
// now (it is closed again at once), else the same host with port 0 so that
// the system picks a free port.
std::string chooseListenAddress(const std::string& preferred);

}  // namespace qv::desktop

#pragma once

#include <string>
#include <vector>

namespace qv::desktop {

inline constexpr const char* kVersion = "v1.29.1";

// "serve [--listen ADDR] [--state DIR] [--name NAME] [--wg-port N]": runs the
// console without a window until SIGINT or SIGTERM; returns the exit status.
int serveCommand(const std::vector<std::string>& args);

}  // namespace qv::desktop

// The console's settings and the defaults applied to them.
#pragma once

#include <string>

namespace qv::console {

struct Options {
  std::string StateDir;  // all persistent state; default DefaultStateDir()
  std::string Listen;    // host:port of the HTTP service; default "127.0.0.1:8480"
  std::string Name;      // shown in the state reply and given to agents when pairing
  std::string Version;   // shown in the state reply and the manual
  int WGPort = 0;        // UDP port of the WireGuard device; 0 lets the transport choose
  std::string OnEvent;   // program run for each alert event; replaces the stored command while set
};

inline constexpr const char* kDefaultListen = "127.0.0.1:8480";

std::string DefaultStateDir();
// The user's configuration directory ($XDG_CONFIG_HOME, else ~/.config); empty when unknown.
std::string userConfigDir();
// "console-" and the lower-cased first label of the host name, or "console-local".
std::string defaultName(const std::string& hostname);
std::string hostName();
Options applyDefaults(Options o);

}  // namespace qv::console

/*
 * Fills empty settings with defaults drawn from the environment, the user database and the host
 * name.
 */
#include "console/options.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace qv::console {

std::string userConfigDir() {
  // A relative XDG_CONFIG_HOME is ignored, as its result would depend on the working directory.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return x;
  const char* home = std::getenv("HOME");
  std::string h = home ? home : "";
  if (h.empty()) {
    if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) return {};
  return h + "/.config";
}

std::string DefaultStateDir() {
  struct stat st;
  if (::geteuid() == 0 && ::stat("/var/lib", &st) == 0 && S_ISDIR(st.st_mode)) return "/var/lib/quorvantis-console";
  std::string cfg = userConfigDir();
  if (cfg.empty()) return ".quorvantis-console";
  return cfg + "/Quorvantis Console";
}

std::string hostName() {
  // The zeroed buffer and the length of one less keep the string terminated even if the system
  // cuts a long name.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string defaultName(const std::string& hostname) {
  // "Web1.example.org" gives "console-web1". Without a dot, find returns npos and substr keeps the
  // whole name.
  std::string label = hostname.substr(0, hostname.find('.'));
  for (auto& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (label.empty()) label = "local";
  return "console-" + label;
}

Options applyDefaults(Options o) {
  if (o.StateDir.empty()) o.StateDir = DefaultStateDir();
  if (o.Listen.empty()) o.Listen = kDefaultListen;
  if (o.Name.empty()) o.Name = defaultName(hostName());
  return o;
}

}  // namespace qv::console

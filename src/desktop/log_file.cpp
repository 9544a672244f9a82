/*
 * Builds the log path under the configuration directory and points the default log sink at that
 * file. When the directory is empty, or a step fails, the path comes back empty and the sink stays
 * as it was.
 */
#include "desktop/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/files.h"
#include "base/log.h"
#include "console/options.h"

namespace qv::desktop {

std::string logPathIn(const std::string& configDir) {
  if (configDir.empty()) return {};
  return joinPath(joinPath(configDir, "Quorvantis Console"), "desktop.log");
}

std::string setupLog() {
  std::string configDir = console::userConfigDir();
  if (configDir.empty()) return {};
  if (makeDirs(joinPath(configDir, "Quorvantis Console"), 0700)) return {};
  std::string path = logPathIn(configDir);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  setDefaultLogSink(fdSink(fd, true));
  return path;
}

}  // namespace qv::desktop

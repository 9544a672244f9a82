// The desktop program's log file, shared with the console service.
#pragma once

#include <string>

namespace qv::desktop {

// "<config dir>/Quorvantis Console/desktop.log" for a configuration directory; empty when it is empty.
std::string logPathIn(const std::string& configDir);

// Opens the log file in the user's configuration directory for appending
// (directory 0700, file 0600) and makes it the default log sink. Returns its
// path, or empty when it could not be opened (records then go to standard error).
std::string setupLog();

}  // namespace qv::desktop

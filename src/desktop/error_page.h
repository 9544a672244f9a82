// The page the window shows when no console could be started.
#pragma once

#include <string>
#include <string_view>

namespace qv::desktop {

// Escapes &, ', <, > and " for HTML text and attribute values.
std::string htmlEscape(std::string_view s);

// A small HTML page with the (escaped) message and the log file's path.
std::string errorPage(std::string_view message, std::string_view logPath);

}  // namespace qv::desktop

// Opens addresses that leave the console in the user's default browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qv::desktop {

// The program that opens a web address in the default browser.
inline constexpr const char* kBrowserOpener = "xdg-open";

// The address in its re-serialised form when href parses as a URL whose
// scheme is http or https (any letter case) and whose host is not empty.
std::optional<std::string> webAddress(std::string_view href);

// Starts the opener with url as its one argument (no shell). A background
// thread waits for the child so that it does not linger.
Error startBrowser(const std::string& url);

// The function bound as qvOpenExternal: opens an http(s) address in the
// browser, logging WARN when it is not one or when the browser cannot start.
void openExternal(std::string_view href);

}  // namespace qv::desktop

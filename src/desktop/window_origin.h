// Which addresses the window itself may show: the console's own pages only.
// Everything else that is a web address goes to the user's browser, so a
// link can never turn the window (and the page function bound in it) over
// to another site.
#pragma once

#include <string>
#include <string_view>

namespace qv::desktop {

// "scheme://host[:port]" of an http or https address, lower-case, without
// the scheme's default port; empty for anything else.
std::string originOf(std::string_view url);

enum class Navigation {
  Allow,        // show it in the window
  OpenOutside,  // an http(s) address of another origin: the browser
  Refuse,       // anything else (data:, file:, other schemes)
};

// What the window does with a navigation to url while it belongs to
// consoleOrigin (empty while it shows the error page). "about:blank" and
// "about:srcdoc" are allowed (the error page and empty frames); a blob:
// address counts as the origin inside it.
Navigation decideNavigation(std::string_view url, std::string_view consoleOrigin);

}  // namespace qv::desktop

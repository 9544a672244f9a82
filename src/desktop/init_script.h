// The script the window runs at the start of every page, before the page's own.
#pragma once

namespace qv::desktop {

// Keeps same-origin links in the window, sends target=_blank links and
// window.open to http(s) addresses elsewhere to qvOpenExternal, and adds the
// Back button to the manual.
extern const char* const kInitScript;

}  // namespace qv::desktop

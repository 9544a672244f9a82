// The few GTK 4 calls the window needs beyond the webview library. GTK is
// loaded with the library; its functions are looked up at run time, so the
// build needs no GTK headers.
#pragma once

namespace qv::desktop::gtk {

// The GTK function named name, or null when GTK is not loaded.
void* symbol(const char* name);

// gtk_init_check(): whether GTK can open the display.
bool initCheck();

// Ctrl+Q quits (onQuit), Ctrl+W closes the window, Ctrl+M minimizes it and
// Ctrl+H hides it (minimizes: with no dock, a hidden window could not be
// brought back). Returns false when GTK's calls are missing.
bool addWindowShortcuts(void* gtkWindow, void (*onQuit)(void*), void* quitArg);

}  // namespace qv::desktop::gtk

// The few GTK 4 calls the window needs beyond the webview library. GTK is
// loaded with the library; its functions are looked up at run time, so the
// build needs no GTK headers.
#pragma once

namespace qv::desktop::gtk {

// The GTK function named name, or null when GTK is not loaded.
void* symbol(const char* name);

// gtk_init_check(): whether GTK can open the display.
bool initCheck();

// Names the program to the desktop before GTK opens the display: the
// program name becomes the window's class (X11) and application id
// (Wayland), which the desktop matches with the desktop entry of that name,
// and windows get the icon of that name from the icon theme.
void setProgramIdentity(const char* programName, const char* applicationName, const char* iconName);

// Ctrl+Q quits (onQuit), Ctrl+W closes the window, Ctrl+M minimizes it and
// Ctrl+H hides it (minimizes: with no dock, a hidden window could not be
// brought back). Returns false when GTK's calls are missing.
bool addWindowShortcuts(void* gtkWindow, void (*onQuit)(void*), void* quitArg);

// Asks decide(uri, arg) before the web view follows any navigation or opens
// a new window; decide returns true to stop it. Returns false when WebKit's
// calls are missing.
bool guardNavigation(void* webView, bool (*decide)(const char* uri, void* arg), void* arg);

}  // namespace qv::desktop::gtk

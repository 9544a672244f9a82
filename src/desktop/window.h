// The program's one native window: a web view over the webview library.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "desktop/webview_api.h"

namespace qv::desktop {

class Window {
 public:
  // Creates the window (title, 1280x860 freely resizable, the keyboard
  // shortcuts, qvOpenExternal bound, the init script added); null when the
  // library or the window system cannot give one, with the reason in *why.
  static std::unique_ptr<Window> open(std::string* why);
  ~Window();  // destroys the window
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void navigate(const std::string& url);
  void setHtml(const std::string& html);
  // Runs f on the window's thread; safe from any thread.
  void dispatch(std::function<void()> f);
  // Brings the window to the front (also from minimised or another workspace).
  void present();
  // Runs the event loop on this (the main) thread until the window closes or
  // the user quits.
  void run();

 private:
  Window(const WebviewApi* api, webview_t w) : api_(api), w_(w) {}
  const WebviewApi* api_;
  webview_t w_;
};

// Whether a window can be opened here: a display is set, the webview library
// loads and GTK opens the display.
bool windowAvailable();

}  // namespace qv::desktop

// The program's one native window: a web view over the webview library.
#pragma once

#include <memory>
#include <string>

namespace qv::desktop {

class Window {
 public:
  // Creates the window (title, 1280x860 freely resizable, the keyboard
  // shortcuts, qvOpenExternal bound, the init script added); null when the
  // window system cannot give one.
  static std::unique_ptr<Window> open();
  ~Window();  // destroys the window
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void navigate(const std::string& url);
  void setHtml(const std::string& html);
  // Runs the event loop on this (the main) thread until the window closes or
  // the user quits.
  void run();

 private:
  explicit Window(void* w) : w_(w) {}
  void* w_;
};

// Whether a window can be opened here: a display is set and GTK opens it.
bool windowAvailable();

}  // namespace qv::desktop

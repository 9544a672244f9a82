// Builds without the webview library: no window can be opened.
#include "desktop/window.h"

namespace qv::desktop {

std::unique_ptr<Window> Window::open() { return nullptr; }
Window::~Window() {}
void Window::navigate(const std::string&) {}
void Window::setHtml(const std::string&) {}
void Window::run() {}
bool windowAvailable() { return false; }

}  // namespace qv::desktop
